#!/usr/bin/env bash
# Runs every benchmark once on this machine and writes bench/RESULTS.md: each
# figure beside its reference from the same run (FrameChecksum vs memcpy, the
# folder scan vs a naive scan, the cost of one exchange and its parts, the
# report text from 1 MB vs 4 MB of log, the window program's idle CPU and
# memory, the window thread and peak memory of the panel during an Auto mode
# pass and of the bench window with 1, 4 and 8 testers during Alle aktualisieren,
# update --all of 4 paced testers vs 1, the update station with 8
# paced testers vs 1, the bench's "Alle aktualisieren" and "Automatisch"
# with 8 paced testers vs 1, a signed image verified vs
# sha256sum and a signed folder's scan vs a naive one), with the latest fuzzing run
# and soak run found in their build folders (without them, the sections of
# the report before are kept and say so). bench/README.md says how to reproduce each figure.
#
#   scripts/bench_report.sh [build-dir]      (default: build)
#
#   TOLVANE_FUZZ_SUMMARY  fuzz summary to cite (default build-fuzz/fuzz-summary.txt,
#                         written by scripts/fuzz.sh)
#   TOLVANE_SOAK_RESULT   soak output to cite (default <build-dir>/soak-result.txt,
#                         written by scripts/soak.sh)
#   TOLVANE_IDLE_SECONDS  idle measurement time (default 30)
#   TOLVANE_BENCH_REUSE   set: write the report from the last run's output again
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
fuzz_summary=${TOLVANE_FUZZ_SUMMARY:-$root/build-fuzz/fuzz-summary.txt}
soak_result=${TOLVANE_SOAK_RESULT:-$build/soak-result.txt}
idle_seconds=${TOLVANE_IDLE_SECONDS:-30}
benches=(checksum_bench scan_bench update_bench report_bench history_bench gang_update_bench signature_bench)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${benches[@]}" tolvane tolvane-tester tolvane-demo-folder

out=$build/bench-results
mkdir -p "$out"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
if [ -z "${TOLVANE_BENCH_REUSE:-}" ]; then
  for bench in "${benches[@]}"; do
    echo "== $bench"
    # Console output as the program prints it (ratios included), JSON for the table.
    cut -d' ' -f1-3 /proc/loadavg >"$out/$bench.load"
    "$build/bench/$bench" --benchmark_out="$out/$bench.json" --benchmark_out_format=json | tee "$out/$bench.txt"
  done
  echo "== idle usage of the window program ($idle_seconds s)"
  # A second try when the private display or the window was too slow to come up.
  cut -d' ' -f1-3 /proc/loadavg >"$out/idle.load"
  for _ in 1 2; do
    bash bench/idle_usage.sh "$(realpath --relative-to="$root" "$build")" "$idle_seconds" >"$out/idle.txt" 2>&1 || true
    grep -q '^idle CPU' "$out/idle.txt" && break
  done
  cat "$out/idle.txt"
  echo "== the panel's window thread and memory during an Auto mode pass"
  cut -d' ' -f1-3 /proc/loadavg >"$out/pass-panel.load"
  python3 bench/pass_usage.py --build "$build" >"$out/pass-panel.txt" 2>&1 || true
  cat "$out/pass-panel.txt"
  for testers in 1 4 8; do
    echo "== the bench window's thread and memory during Alle aktualisieren, $testers testers"
    cut -d' ' -f1-3 /proc/loadavg >"$out/pass-bench-$testers.load"
    python3 bench/pass_usage.py --build "$build" --bench --testers "$testers" >"$out/pass-bench-$testers.txt" 2>&1 || true
    cat "$out/pass-bench-$testers.txt"
  done
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$out" "$root/bench/RESULTS.md" "$fuzz_summary" "$soak_result" "$load_before" "$load_after" <<'EOF'
import json, os, platform, re, subprocess, sys, datetime

out, target, fuzz_summary, soak_result, load_before, load_after = sys.argv[1:7]

def runs(bench):
    with open(os.path.join(out, bench + ".json")) as f:
        data = json.load(f)
    # Names without options such as "/min_time:2.000"; of repetitions, their median.
    return data, {re.sub(r"/min_time:[^/]*", "", b["name"]): b for b in data["benchmarks"]
                  if b.get("run_type", "iteration") == "iteration" or b.get("aggregate_name") == "median"}

def seconds(b, field="real_time"):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return b[field] * scale

def text(name):
    path = os.path.join(out, name)
    return open(path).read() if os.path.exists(path) else ""

def shown(path):
    rel = os.path.relpath(path)
    return path if rel.startswith("..") else rel

# The load average (1, 5, 15 minutes) as the program or script of that name
# began, so that each figure says how busy the machine was.
def load(name):
    found = text(name + ".load").split()
    return " ".join(found[:3]) if found else "?"

source = None

def row(line):
    add(line + " %s |" % load(source))

def ms(s): return "%.3f ms" % (s * 1e3)
def us(s): return "%.2f µs" % (s * 1e6)
def gbs(b): return "%.2f GB/s" % (b["bytes_per_second"] / 1e9)

lines = []
add = lines.append
context, checksum = runs("checksum_bench")
_, scan = runs("scan_bench")
_, update = runs("update_bench")
_, report = runs("report_bench")
_, history = runs("history_bench")
cpu = context["context"]
commit = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True, text=True).stdout.strip()

add("# Benchmark results")
add("")
add("Generated by `scripts/bench_report.sh` on %s UTC, commit %s. Do not edit: run the script again." %
    (datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), commit or "?"))
add("")
add("Machine: %s, %d CPUs at %s MHz; RelWithDebInfo build; load average %s before and %s after the run "
    "(figures from a loaded machine are slower than on an idle one; every ratio compares two figures of the same run)." %
    (platform.platform(), cpu.get("num_cpus", 0), cpu.get("mhz_per_cpu", "?"), load_before, load_after))
add("")
add("| Figure | Measured | Reference (same run) | Ratio | Goal | Load average as it began (1, 5, 15 min) |")
add("|---|---|---|---|---|---|")

source = "checksum_bench"
fc, mc = checksum["BM_FrameChecksum"], checksum["BM_Memcpy"]
row("| FrameChecksum over a 10,000,000-byte image | %s (%s) | memcpy of the same buffer: %s (%s) | checksum throughput = %.0f %% of memcpy | |" %
    (ms(seconds(fc)), gbs(fc), ms(seconds(mc)), gbs(mc), 100 * fc["bytes_per_second"] / mc["bytes_per_second"]))

source = "scan_bench"
rs, ns = scan["BM_RealScan"], scan["BM_NaiveScan"]
row("| Folder scan, files unchanged (CPU time) | %s | naive scan summing every checksum again: %s | %.3f %% of naive | ≤ 1 %% |" %
    (us(seconds(rs, "cpu_time")), us(seconds(ns, "cpu_time")), 100 * rs["cpu_time"] / ns["cpu_time"]))

source = "update_bench"
fp = update["BM_FlashModulePass"]
pe = lambda name: update[name].get("per_exchange")
if fp.get("error_occurred"):
    row("| One exchange of a 10 MB flash module update | not measured: %s | | | ≤ 2 µs per exchange |" % fp.get("error_message"))
else:
    row("| One exchange of a 10 MB flash module update (RunUpdatePass, in-process tester) | %s per exchange, %s per pass | "
        "same data commands: to the tester %s, to an echoing bus %s; tester model alone %s | pass = %.0f %% of 0.35 s | ≤ 2 µs per exchange |" %
        (us(pe("BM_FlashModulePass")), ms(seconds(fp)), us(pe("BM_DataCommandsToTester")), us(pe("BM_DataCommandsToEcho")),
         us(pe("BM_TesterModelOnly")), 100 * seconds(fp) / 0.35))
if "BM_FlashModulePassToEcho" in update and not fp.get("error_occurred") and \
        not update["BM_FlashModulePassToEcho"].get("error_occurred"):
    fe = update["BM_FlashModulePassToEcho"]
    row("| Flash module update pass to an echoing bus | %s per exchange, %s per pass | pass to the tester: %s | %.2f | |" %
        (us(pe("BM_FlashModulePassToEcho")), ms(seconds(fe)), ms(seconds(fp)), seconds(fe) / seconds(fp)))

source = "report_bench"
r1, r4 = report["BM_ReportText/1"], report["BM_ReportText/4"]
row("| Report text from a 4 MB dense log | %s | from a 1 MB log: %s | %.2f | ≤ 5 |" %
    (ms(seconds(r4)), ms(seconds(r1)), seconds(r4) / seconds(r1)))

source = "history_bench"
kf, kj, js = history.get("BM_KeepRecord/0/real_time"), history.get("BM_KeepRecord/1/real_time"), history.get("BM_JournalSend/real_time")
if kf and kj and js and not kj.get("error_occurred") and not js.get("error_occurred"):
    row("| A service record kept with its journal entry (history file with fsync, and the send) | %s; the send alone %s | the file alone: %s | send = %.1f %% of the file alone | |" %
        (us(seconds(kj)), us(seconds(js)), us(seconds(kf)), 100 * seconds(js) / seconds(kf)))
else:
    row("| A service record kept with its journal entry | not measured: %s | | | |" %
        ((kj or {}).get("error_message") or "history_bench gave no figures"))

if os.path.exists(os.path.join(out, "gang_update_bench.json")):
    _, gang = runs("gang_update_bench")
    source = "gang_update_bench"
    by_count = {int(b["testers"]): b for name, b in gang.items() if name.startswith("BM_UpdateAll") and "testers" in b}
    if all(n in by_count and not by_count[n].get("error_occurred") for n in (1, 2, 4)):
        g1, g2, g4 = by_count[1], by_count[2], by_count[4]
        row("| update --all of 4 testers, each paced at one report per ms each way, one 30,000-byte flash module each "
            "(wall time; CPU time of the whole process per tester) | %s; %s CPU per tester | 1 tester: %s, %s CPU; "
            "2 testers: %s, %s CPU per tester | 4 / 1 = %.2f; CPU per tester 4 / 1 = %.2f | ≤ 1.3; CPU per tester not growing |" %
            (ms(seconds(g4)), ms(g4["cpu_per_tester"]), ms(seconds(g1)), ms(g1["cpu_per_tester"]), ms(seconds(g2)),
             ms(g2["cpu_per_tester"]), seconds(g4) / seconds(g1), g4["cpu_per_tester"] / g1["cpu_per_tester"]))
    # Runs of 1, 4 and 8 testers: the figure is the 8's, beside the 1's and the 4's.
    eight = (
        ("BM_UpdateStation", "update --all --watch (the update station) serving 8 testers there at its start, paced as "
         "above, one 30,000-byte flash module each, until every result line is out and the stop has ended it"),
        ("BM_BenchUpdateAll", "The bench's \"Alle aktualisieren\" (its passes and rows without the window: "
         "BenchPasses::UpdateAll) for 8 testers, paced as above, one 30,000-byte flash module each, from the press "
         "until every row shows its result and the passes have ended"),
        ("BM_BenchAutomatic", "The bench's \"Automatisch\" (BenchPasses::Automatic, ticked, then unticked once "
         "every row shows its result) serving 8 testers, paced as above, one 30,000-byte flash module each"))
    for prefix, what in eight:
        by_count = {int(b["testers"]): b for name, b in gang.items() if name.startswith(prefix) and "testers" in b}
        if all(n in by_count and not by_count[n].get("error_occurred") for n in (1, 4, 8)):
            b1, b4, b8 = by_count[1], by_count[4], by_count[8]
            row("| %s (wall time; CPU time of the whole process per tester) | %s; %s CPU per tester | 1 tester: %s, "
                "%s CPU; 4 testers: %s, %s CPU per tester | 8 / 1 = %.2f; CPU per tester 8 / 1 = %.2f | ≤ 1.1; CPU "
                "per tester not growing |" %
                (what, ms(seconds(b8)), ms(b8["cpu_per_tester"]), ms(seconds(b1)), ms(b1["cpu_per_tester"]),
                 ms(seconds(b4)), ms(b4["cpu_per_tester"]), seconds(b8) / seconds(b1),
                 b8["cpu_per_tester"] / b1["cpu_per_tester"]))

if os.path.exists(os.path.join(out, "signature_bench.json")):
    _, signature = runs("signature_bench")
    source = "signature_bench"
    vi, sh = signature.get("BM_VerifySignedImage/real_time"), signature.get("BM_Sha256sum/real_time")
    if vi and sh and not vi.get("error_occurred") and not sh.get("error_occurred"):
        row("| Verifying a signed 10,000,000-byte image as the scan loads it (read, checksum word, PKCS#7 signature; wall time) | %s | "
            "sha256sum of the same file: %s | %.2f times | ≤ 1.2 times |" %
            (ms(seconds(vi)), ms(seconds(sh)), seconds(vi) / seconds(sh)))
    ss, sn = signature.get("BM_SignedScan"), signature.get("BM_NaiveSignedScan")
    if ss and sn:
        row("| Signed folder scan, files, catalogue and trust unchanged (CPU time) | %s | naive scan verifying every image again: %s | %.3f %% of naive | ≤ 1 %% |" %
            (us(seconds(ss, "cpu_time")), us(seconds(sn, "cpu_time")), 100 * ss["cpu_time"] / sn["cpu_time"]))

source = "idle"
idle = text("idle.txt")
m_cpu = re.search(r"idle CPU over (\d+) s: ([\d.]+) %", idle)
m_mem = re.search(r"resident memory:\s+([\d.]+) MB", idle)
m_wake = re.search(r"window thread:\s+([\d.]+) wakeups per second", idle)
if m_cpu and m_mem and m_wake:
    row("| Window program idle, tester attached, demo folder (over %s s) | %s %% of one core, %s wakeups/s of the window thread, %s MB resident | — | — | ≤ 2 %%, ≤ 12 wakeups/s, ≤ 80 MB |" %
        (m_cpu.group(1), m_cpu.group(2), m_wake.group(1), m_mem.group(1)))
else:
    row("| Window program idle | not measured: %s | | | ≤ 2 %%, ≤ 12 wakeups/s, ≤ 80 MB |" % (idle.strip().splitlines() or ["bench/idle_usage.sh gave no figures"])[-1])

# bench/pass_usage.py's figures of one window program during its pass.
def pass_row(name, what):
    global source
    source = name
    found = text(name + ".txt")
    m_pass = re.search(r"^pass: .*?, ([\d.]+) s from .*?; (\d+) FlashData exchanges per second per tester; (\d+) of (\d+) records done", found, re.M)
    m_cpu = re.search(r"^window thread CPU: ([\d.]+) % of one core \(utime\+stime, (\d+) ticks\), ([\d.]+) % \(schedstat\)", found, re.M)
    m_switch = re.search(r"^window thread context switches: (\d+) \((\d+) per second\)", found, re.M)
    m_process = re.search(r"^process CPU: ([\d.]+) % of one core \(([\d.]+) % per tester\), at most (\d+) threads; "
                          r"tolvane-tester \(every virtual tester\): (\d+) %", found, re.M)
    m_hwm = re.search(r"^peak resident memory \(VmHWM\): ([\d.]+) MB", found, re.M)
    m_runs = re.search(r"^runs: (\d+)", found, re.M)
    if m_runs and m_pass and m_cpu and m_switch and m_process and m_hwm:
        row("| %s (pass %s s, %s FlashData exchanges/s per tester, %s of %s records done; the median of %s windows) | "
            "window thread %s %% of one core (utime+stime, %s ticks; %s %% by schedstat), %s context switches/s; "
            "%s MB peak resident (VmHWM); whole process %s %% of one core, %s %% per tester, at most %s threads | "
            "tolvane-tester (the virtual testers) %s %% of one core | — | < 5 %%, ≤ 80 MB |" %
            (what, m_pass.group(1), m_pass.group(2), m_pass.group(3), m_pass.group(4), m_runs.group(1), m_cpu.group(1),
             m_cpu.group(2), m_cpu.group(3), m_switch.group(2), m_hwm.group(1), m_process.group(1), m_process.group(2),
             m_process.group(3), m_process.group(4)))
    else:
        row("| %s | not measured: %s | | | < 5 %%, ≤ 80 MB |" %
            (what, (found.strip().splitlines() or ["bench/pass_usage.py gave no figures"])[-1]))

pass_row("pass-panel", "Panel (tolvane, one tester) during an Auto mode pass of one 30,000-byte flash module")
for testers in (1, 4, 8):
    pass_row("pass-bench-%d" % testers, "Bench window (tolvane --bench) with %d tester%s during \"Alle aktualisieren\", "
             "one 30,000-byte flash module each" % (testers, "" if testers == 1 else "s"))
add("")

# A section of the report before, for inputs this machine does not have.
def kept_section(title):
    if not os.path.exists(target):
        return None
    m = re.search(r"^## %s\n\n(.*?)(?=^## )" % re.escape(title), open(target).read(), re.S | re.M)
    return m.group(1).rstrip("\n").splitlines() if m else None

# The kept lines without the note that said they were kept, and without the
# blank line after it, so a section does not grow a blank line per run.
def kept_lines(kept, note):
    rest = [l for l in kept if not l.startswith(note)]
    while rest and not rest[0].strip():
        rest.pop(0)
    return rest

add("## Fuzzing")
add("")
kept_fuzz = None if os.path.exists(fuzz_summary) else kept_section("Fuzzing")
if kept_fuzz:
    add("No fuzz summary at `%s` in this run: the section of the report before, as it stood." % shown(fuzz_summary))
    add("")
    lines.extend(kept_lines(kept_fuzz, "No fuzz summary at "))
elif os.path.exists(fuzz_summary):
    rows = [l.strip().split(None, 3) for l in open(fuzz_summary) if l.strip() and not l.startswith("#")]
    header = open(fuzz_summary).readline().strip("# \n")
    total = sum(int(r[1]) for r in rows if r[1].isdigit())
    add("From `%s` (%s): %.2f target-hours in all, one target after another, libFuzzer with ASan + UBSan." %
        (shown(fuzz_summary), header.split("(")[-1].rstrip(")"), total / 3600))
    add("")
    add("| Target | Seconds | Executions | Finding |")
    add("|---|---|---|---|")
    for r in rows:
        add("| %s | %s | %s | %s |" % (r[0], r[1], r[2], r[3] if len(r) > 3 else "?"))
else:
    add("No fuzz summary found at `%s`: run `scripts/fuzz.sh 600`." % fuzz_summary)
add("")

add("## Soak")
add("")
kept_soak = None if os.path.exists(soak_result) else kept_section("Soak")
if kept_soak:
    add("No soak result at `%s` in this run: the section of the report before, as it stood." % shown(soak_result))
    add("")
    lines.extend(kept_lines(kept_soak, "No soak result at "))
elif os.path.exists(soak_result):
    soak = [l for l in open(soak_result).read().splitlines() if l.startswith("soak")]
    add("From `%s` (`scripts/soak.sh`):" % shown(soak_result))
    add("")
    add("```")
    lines.extend(soak)
    add("```")
else:
    add("No soak result found at `%s`: run `scripts/soak.sh`." % soak_result)
add("")

add("## Raw output")
add("")
add("Console output of each program of this run is in `%s/` beside its JSON." % shown(out))
with open(target, "w") as f:
    f.write("\n".join(lines) + "\n")
print("bench_report: wrote", target)
EOF

#!/usr/bin/env python3
"""What a pass costs the window program: its main (window) thread's CPU share
and context switches while the pass runs, and the process's peak resident
memory.

Starts tolvane under a private Xvfb display among virtual testers
(tolvane-tester, one to eight), each due one flash module of 30,000 bytes
(flash.bmw), and starts the pass through the window's own controls, as a
technician would: the panel (one tester) by its Auto mode mnemonic, the
bench window (--bench, one to eight testers) by "Alle aktualisieren"'s once it
has read every tester. The pass is
found from events, never from a guessed pause: it begins with the first
SelectFlashModule any tester receives and ends when the service history holds
one record per tester. At both moments it reads the window thread's
utime + stime (/proc/PID/task/PID/stat, clock ticks) and its time on a CPU
(/proc/PID/task/PID/schedstat, nanoseconds: the same share, without the
tick's coarseness), its context switches, the process's CPU time; at the end
the process's VmHWM. Each run is a new window; the figures of the run with the
median window-thread share are printed. Goals: window thread under 5 % of one
core during the pass, VmHWM at most 80 MB. A benchmark, not a test: it
reports, and exits 0 once it has measured.

    bench/pass_usage.py [--build BUILD_DIR] [--runs N] [--bench [--testers N]]
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing of the imports below is left in the sources
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "gui"))
from window_e2e import CAPTION, READ_SERIAL_NUMBER, Keyboard, window_named  # noqa: E402
from tester_session import DEADLINE_S, Control, wait_until  # noqa: E402

MODULE_BYTES = 30000            # the gang benchmark's module
OLDER_FLASH, NEWER_FLASH = 100, 101
FLASH_SLOTS = 13
BMW_SLOT = 1                    # flash.bmw, the second flash module
SELECT_FLASH_MODULE = 13
FLASH_DATA = 14
POLL_S = 0.005                  # how often the events of the pass are looked for
WINDOW_CPU_GOAL_PERCENT = 5
HWM_GOAL_MB = 80
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def flash_image(size, version):
    """A flash module image: payload, version, checksum (the sum of every byte
    XOR the low byte of its offset, as FrameChecksum)."""
    data = bytearray((i * 7 + 3) & 0xFF for i in range(size))
    data += struct.pack("<I", version)
    checksum = sum(b ^ (i & 0xFF) for i, b in enumerate(data)) & 0xFFFFFFFF
    return bytes(data + struct.pack("<I", checksum))


def free_display():
    number = 99
    while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
        number += 1
    return f":{number}"


def task_stat(pid, tid):
    """utime + stime of one thread, clock ticks."""
    with open(f"/proc/{pid}/task/{tid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def task_runtime_ns(pid, tid):
    with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
        return int(f.read().split()[0])


def status_fields(path):
    fields = {}
    with open(path) as f:
        for line in f:
            name, _, value = line.partition(":")
            fields[name] = value.split()[0] if value.split() else ""
    return fields


def process_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def sample(pid, tester_pid):
    """The window process (and tolvane-tester's) at one moment of the pass."""
    thread = status_fields(f"/proc/{pid}/task/{pid}/status")
    return {
        "wall": time.monotonic(),
        "thread_ticks": task_stat(pid, pid),
        "thread_ns": task_runtime_ns(pid, pid),
        "switches": int(thread["voluntary_ctxt_switches"]) + int(thread["nonvoluntary_ctxt_switches"]),
        "process_ticks": process_ticks(pid),
        "hwm_kb": int(status_fields(f"/proc/{pid}/status")["VmHWM"]),
        "threads": len(os.listdir(f"/proc/{pid}/task")),
        "tester_ticks": process_ticks(tester_pid),
    }


def window_process(tester_pid):
    """The window: tolvane-tester's command, its child."""
    try:
        with open(f"/proc/{tester_pid}/task/{tester_pid}/children") as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


def as_soon_as(condition, what):
    """Looks every POLL_S until condition() holds (the moment is the figure's
    edge, so wait_until's coarser look would blur it); fails after DEADLINE_S."""
    deadline = time.monotonic() + DEADLINE_S
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"gave up waiting for {what}")
        time.sleep(POLL_S)


def history_records(state):
    try:
        with open(os.path.join(state, "tolvane", "history.jsonl")) as f:
            return f.read().splitlines()
    except OSError:
        return []


def begun(control, testers):
    for index in range(testers):
        control.ask(f"select {index}")
        if int(control.ask(f"count {SELECT_FLASH_MODULE}")) > 0:
            return True
    return False


def start_panel_pass(control, testers):
    """The panel names its tester in its caption once it has read it; Alt+A
    ticks Auto mode, which starts the pass."""
    control.ask("select 0")
    caption = f"{CAPTION} \u2013 SN {control.ask('get serial')}"
    wait_until(lambda: window_named(caption) is not None, f"a window named {caption}")
    Keyboard().press(window_named(caption), "Alt_L", "a")


def start_bench_passes(control, testers):
    """The bench has read every tester once it asked each its serial; Alt+A
    presses "Alle aktualisieren", which starts a pass on every row."""
    caption = f"{CAPTION} \u2013 Werkbank"
    wait_until(lambda: window_named(caption) is not None, f"a window named {caption}")

    def every_tester_read():
        for index in range(testers):
            control.ask(f"select {index}")
            if int(control.ask(f"count {READ_SERIAL_NUMBER}")) == 0:
                return False
        return True

    wait_until(every_tester_read, "the bench to read every tester")
    Keyboard().press(window_named(caption), "Alt_L", "a")


def one_run(a, session, display):
    firmware = os.path.join(session, "fw")
    os.makedirs(firmware)
    with open(os.path.join(firmware, "a.bmw"), "wb") as f:
        f.write(flash_image(MODULE_BYTES, NEWER_FLASH))
    config, state = os.path.join(session, "config"), os.path.join(session, "state")
    os.makedirs(os.path.join(config, "tolvane"))
    with open(os.path.join(config, "tolvane", "tolvane.INI"), "w") as f:
        f.write(f"[paths]\nFirmFileFolder={firmware}\n")
    control_path = os.path.join(session, "control")
    env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", HOME=session, XDG_RUNTIME_DIR=session,
               XDG_CONFIG_HOME=config, XDG_STATE_HOME=state, TOLVANE_JOURNAL="0",
               TOLVANE_TESTER_CONTROL=control_path)
    os.environ.update(DISPLAY=display, TOLVANE_TESTER_CONTROL=control_path)
    flash = ",".join([str(OLDER_FLASH)] * FLASH_SLOTS)
    errors = open(os.path.join(session, "stderr.txt"), "w+b")  # a file: a full pipe would stop the window
    window = [os.path.join(a.build, "app", "wx", "tolvane")] + (["--bench"] if a.bench else [])
    tester = subprocess.Popen(
        [os.path.join(a.build, "tester", "tolvane-tester"), "--testers", str(a.testers), "--flash", flash,
         "--catalog", firmware, "--control", control_path, "--", *window],
        cwd=session, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
    try:
        wait_until(lambda: os.path.exists(control_path) or tester.poll() is not None, "the tester's control")
        wait_until(lambda: window_process(tester.pid) is not None or tester.poll() is not None, "the window")
        pid = window_process(tester.pid)
        if pid is None:
            errors.seek(0)
            raise RuntimeError("tolvane-tester ended: " + errors.read().decode(errors="replace"))
        control = Control()
        (start_bench_passes if a.bench else start_panel_pass)(control, a.testers)
        as_soon_as(lambda: begun(control, a.testers), "the first SelectFlashModule")
        begin = sample(pid, tester.pid)
        threads = [begin["threads"]]
        # Where the window thread's time goes: its call stacks over the pass.
        profile = subprocess.Popen(["perf", "record", "-q", "--call-graph", "dwarf", "-F", "2000", "-t", str(pid), "-o", a.perf],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) if a.perf else None

        def ended():
            threads.append(len(os.listdir(f"/proc/{pid}/task")))
            return len(history_records(state)) >= a.testers

        as_soon_as(ended, "a history record per tester")
        end = sample(pid, tester.pid)
        end["threads"] = max(threads)
        if profile:
            profile.send_signal(signal.SIGINT)
            profile.wait(timeout=DEADLINE_S)
        records = history_records(state)
        exchanges = 0
        for index in range(a.testers):
            control.ask(f"select {index}")
            exchanges += int(control.ask(f"count {FLASH_DATA}"))
        return begin, end, records, exchanges
    finally:
        tester.terminate()
        try:
            tester.wait(timeout=30)
        except subprocess.TimeoutExpired:
            tester.kill()
            tester.wait()
        errors.close()


def report(a, begin, end, records, exchanges):
    wall = end["wall"] - begin["wall"]
    ticks = end["thread_ticks"] - begin["thread_ticks"]
    share_ticks = 100 * ticks / TICKS_PER_SECOND / wall
    share_ns = 100 * (end["thread_ns"] - begin["thread_ns"]) / 1e9 / wall
    switches = end["switches"] - begin["switches"]
    process = 100 * (end["process_ticks"] - begin["process_ticks"]) / TICKS_PER_SECOND / wall
    hwm_mb = end["hwm_kb"] / 1024
    done = sum('"outcome":"done"' in record for record in records)
    print(f"pass: {a.testers} tester(s), {wall:.3f} s from the first SelectFlashModule to the last history record; "
          f"{exchanges / a.testers / wall:.0f} FlashData exchanges per second per tester; "
          f"{done} of {len(records)} records done")
    print(f"window thread CPU: {share_ticks:.2f} % of one core (utime+stime, {ticks} ticks), "
          f"{share_ns:.2f} % (schedstat) (goal < {WINDOW_CPU_GOAL_PERCENT} %): "
          f"{'met' if max(share_ticks, share_ns) < WINDOW_CPU_GOAL_PERCENT else 'MISSED'}")
    print(f"window thread context switches: {switches} ({switches / wall:.0f} per second)")
    tester = 100 * (end["tester_ticks"] - begin["tester_ticks"]) / TICKS_PER_SECOND / wall
    print(f"process CPU: {process:.1f} % of one core ({process / a.testers:.1f} % per tester), "
          f"at most {end['threads']} threads; tolvane-tester (every virtual tester): {tester:.0f} % of one core")
    print(f"peak resident memory (VmHWM): {hwm_mb:.1f} MB (goal <= {HWM_GOAL_MB} MB): "
          f"{'met' if hwm_mb <= HWM_GOAL_MB else 'MISSED'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--bench", action="store_true", help="the bench window (tolvane --bench) instead of the panel")
    parser.add_argument("--perf", metavar="FILE", help="also record the window thread's call stacks over the pass "
                        "(perf record --call-graph dwarf) into FILE; its figures then include perf's own cost")
    parser.add_argument("--testers", type=int, default=1, help="virtual testers, 1 to 8 (the panel serves one)")
    a = parser.parse_args()
    if not a.bench and a.testers != 1:
        parser.error("the panel serves one tester: --testers needs --bench")
    a.build = os.path.abspath(a.build)
    for program in ("app/wx/tolvane", "tester/tolvane-tester"):
        if not os.access(os.path.join(a.build, program), os.X_OK):
            sys.exit(f"pass_usage: {a.build}/{program} is not built")
    for tool in ("Xvfb", "xwininfo"):
        if shutil.which(tool) is None:
            sys.exit(f"pass_usage: {tool} is missing (bash scripts/setup.sh)")

    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        os.environ["DISPLAY"] = display
        wait_until(lambda: subprocess.run(["xwininfo", "-root"], capture_output=True).returncode == 0,
                   "the private display")
        runs = []
        for _ in range(a.runs):
            with tempfile.TemporaryDirectory(prefix="tolvane-pass-usage-") as session:
                runs.append(one_run(a, session, display))
        runs.sort(key=lambda r: (r[1]["thread_ns"] - r[0]["thread_ns"]) / (r[1]["wall"] - r[0]["wall"]))
        print(f"runs: {a.runs}, the median's figures:")
        report(a, *runs[len(runs) // 2])
    finally:
        xvfb.terminate()
        xvfb.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())

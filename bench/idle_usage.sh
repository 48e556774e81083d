#!/usr/bin/env bash
# Idle cost of the window program: starts tolvane under a private Xvfb display
# among virtual testers (tolvane-tester) with the demo firmware folder, lets it
# settle (tester found, images loaded), then measures over 30 s the CPU time the
# process takes (share of one core), how often its main (window) thread wakes
# up (its context switches per second: each wait it leaves is one), and its
# resident memory at the end. Goals: at most 2 % of one core, at most 12
# wakeups per second (the 100 ms timer and little else), at most 80 MB. A
# benchmark, not a test: it reports and always exits 0 once it has measured.
#
#   bench/idle_usage.sh [BUILD_DIR] [SECONDS]     (default: build, 30)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
seconds=${2:-30}
settle_seconds=5
cpu_goal_percent=2
wakeup_goal_per_second=12
rss_goal_mb=80

for bin in app/wx/tolvane tester/tolvane-tester tester/tolvane-demo-folder; do
  [ -x "$build/$bin" ] || { echo "idle_usage: $build/$bin is not built" >&2; exit 1; }
done
for tool in Xvfb xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "idle_usage: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display" NO_AT_BRIDGE=1 XDG_CONFIG_HOME=$work/config
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

tester_log=$("$build/tester/tolvane-demo-folder" "$work/firmware" "$work")
mkdir -p "$XDG_CONFIG_HOME/tolvane"
printf '[paths]\nFirmFileFolder=%s\n' "$work/firmware" >"$XDG_CONFIG_HOME/tolvane/tolvane.INI"
(cd "$work" && exec "$root/$build/tester/tolvane-tester" --catalog "$work/firmware" --log "$tester_log" \
   -- "$root/$build/app/wx/tolvane") &
pids+=($!)

window=""
for _ in $(seq 100); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"Varkel Service Software/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "idle_usage: the panel did not appear" >&2; exit 1; }
pid=$(xprop -id "$window" _NET_WM_PID | awk '{print $3}')
[ -r "/proc/$pid/stat" ] || { echo "idle_usage: cannot find the tolvane process" >&2; exit 1; }
sleep "$settle_seconds"

cpu_ticks() {  # utime + stime of the whole process, in clock ticks
  awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$pid/stat"
}
main_thread_switches() {  # voluntary + involuntary context switches of the window thread
  awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ {n += $2} END {print n}' "/proc/$pid/task/$pid/status"
}
ticks_per_second=$(getconf CLK_TCK)
start=$(cpu_ticks)
switches_start=$(main_thread_switches)
sleep "$seconds"
end=$(cpu_ticks)
switches_end=$(main_thread_switches)
rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")

awk -v d=$((end - start)) -v hz="$ticks_per_second" -v s="$seconds" -v rss="$rss_kb" \
    -v w=$((switches_end - switches_start)) -v wakeup_goal="$wakeup_goal_per_second" \
    -v cpu_goal="$cpu_goal_percent" -v rss_goal="$rss_goal_mb" 'BEGIN {
  cpu = 100 * d / (hz * s); mb = rss / 1024; wakeups = w / s
  printf "idle CPU over %d s: %.2f %% of one core (goal <= %d %%): %s\n", s, cpu, cpu_goal, (cpu <= cpu_goal ? "met" : "MISSED")
  printf "window thread:      %.1f wakeups per second (goal <= %d): %s\n", wakeups, wakeup_goal, (wakeups <= wakeup_goal ? "met" : "MISSED")
  printf "resident memory:    %.1f MB (goal <= %d MB): %s\n", mb, rss_goal, (mb <= rss_goal ? "met" : "MISSED")
}'

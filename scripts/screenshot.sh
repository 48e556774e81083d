#!/usr/bin/env bash
# Writes PNGs of the main panel: starts a private Xvfb display, runs tolvane in
# it (inside tolvane-tester with the demo firmware folder when that program is
# built, so the panel shows a connected tester), waits until the panel has
# settled and grabs its window. Then, when the GUI tests are built, it runs
# their demo day, which holds the worker midway through a flash module and
# draws the panel with the update in progress, into OUTPUT-update.png, and
# their pictures of an update of one flash module: the close question asked
# during it, into OUTPUT-close-question.png, and the status line with the
# result after it, into OUTPUT-update-done.png, the panel after an update
# that failed (a wrong reply, the flash row marked), into
# OUTPUT-update-failed.png, the panel while the tester restarts after its
# bootloader, into OUTPUT-update-restart.png, and the bench window with four
# testers mid-pass, into tolvane-bench.png beside OUTPUT.
#
#   scripts/screenshot.sh [OUTPUT.png] [BUILD_DIR]
# Default output docs/tolvane-panel.png (and docs/tolvane-panel-update.png,
# docs/tolvane-panel-close-question.png, docs/tolvane-panel-update-done.png,
# docs/tolvane-panel-update-failed.png, docs/tolvane-panel-update-restart.png),
# default build folder build.
set -euo pipefail
# The README's pictures show the panel's texts as written, whatever the
# locale of whoever takes them (TOLVANE_SCREENSHOT_LANG=de_DE.UTF-8 for the
# German panel).
export LC_ALL=${TOLVANE_SCREENSHOT_LANG:-C.UTF-8}
unset LANGUAGE
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-docs/tolvane-panel.png}
build=${2:-build}
settle_seconds=${TOLVANE_SCREENSHOT_SETTLE:-6}

tolvane_bin=$build/app/wx/tolvane
tester_bin=$build/tester/tolvane-tester
gui_tests_bin=$build/tests/gui/tolvane_gui_tests
[ -x "$tolvane_bin" ] || { echo "screenshot: $tolvane_bin is not built" >&2; exit 1; }
for tool in Xvfb xwininfo import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

# Settings of our own, with the firmware folder set, so nothing of the user's is touched.
export XDG_CONFIG_HOME=$work/config
export XDG_STATE_HOME=$work/state  # the service history, too
export TOLVANE_JOURNAL=0           # never the machine's journal
export NO_AT_BRIDGE=1
demo_folder_bin=$build/tester/tolvane-demo-folder
if [ -x "$tester_bin" ] && [ -x "$demo_folder_bin" ]; then
  tester_log=$("$demo_folder_bin" "$work/firmware" "$(dirname "$tolvane_bin")")
  mkdir -p "$XDG_CONFIG_HOME/tolvane"
  printf '[paths]\nFirmFileFolder=%s\n' "$work/firmware" >"$XDG_CONFIG_HOME/tolvane/tolvane.INI"
  (cd "$work" && exec "$root/$tester_bin" --catalog "$work/firmware" --log "$tester_log" -- "$root/$tolvane_bin") &
else
  (cd "$work" && exec "$root/$tolvane_bin") &
fi
pids+=($!)

window=""
for _ in $(seq 100); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"Varkel Service Software/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: the panel did not appear" >&2; exit 1; }
sleep "$settle_seconds"
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "screenshot: $out"

if [ -x "$gui_tests_bin" ]; then
  TOLVANE_GUI_ARTIFACTS=$work/pictures "$gui_tests_bin" \
    --gtest_filter=TesterPanel.DemoFolderUpdatesEveryRowAndReports:DemoPictures.*:BenchTest.PictureOfFourTestersMidPass \
    >"$work/gui.log" 2>&1 \
    || { cat "$work/gui.log" >&2; echo "screenshot: the update pictures failed" >&2; exit 1; }
  for picture in update-in-progress:update close-question:close-question update-done:update-done \
    update-failed:update-failed update-restart:update-restart; do
    target=${out%.png}-${picture#*:}.png
    cp "$work/pictures/${picture%%:*}.png" "$target"
    echo "screenshot: $target"
  done
  # The bench window with four testers mid-pass, beside the panel's pictures.
  bench_target=$(dirname "$out")/tolvane-bench.png
  cp "$work/pictures/bench-mid-pass.png" "$bench_target"
  echo "screenshot: $bench_target"
else
  echo "screenshot: $gui_tests_bin is not built; no picture of an update in progress" >&2
fi

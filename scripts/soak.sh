#!/usr/bin/env bash
# Builds and runs the soak: 10,000 service cycles (or the given number) through
# real hidapi under tolvane-tester, with unplugs, replugs and newer image files
# meanwhile; prints open descriptors and resident memory at the start and the
# end and fails when they grew. Not part of scripts/test.sh (it runs for a
# quarter of an hour). The output is kept in <build>/soak-result.txt for
# scripts/bench_report.sh.
#
#   scripts/soak.sh [cycles]        TOLVANE_SOAK_BUILD_DIR picks the build folder
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cycles=${1:-10000}
build=${TOLVANE_SOAK_BUILD_DIR:-$root/build}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tolvane_soak tolvane-tester
# Warm-up: the first 650 cycles (every job has run by then, the tester is attached).
"$build/tester/tolvane-tester" --testers 1 --poll-interval 10 -- \
  "$build/tests/soak/tolvane_soak" --cycles "$cycles" 2>&1 | tee "$build/soak-result.txt"
exit "${PIPESTATUS[0]}"

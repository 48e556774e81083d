#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one for
# a given time, one after another, starting from its seed corpus.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]   (default 30 s, all targets)
#
# New inputs go to <build>/fuzz-corpus/<target> (the seeds in fuzz/corpus stay
# as they are), crashes to <build>/fuzz-findings/<target>/, logs to
# <build>/fuzz-logs/. Prints one line per target and a summary that
# scripts/bench_report.sh reads (<build>/fuzz-summary.txt). Exit status 1 when
# any target found something. TOLVANE_FUZZ_BUILD_DIR picks the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
shift || true
build=${TOLVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTOLVANE_BUILD_FUZZ=ON \
  -DTOLVANE_BUILD_GUI=OFF -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF -DTOLVANE_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

summary=$build/fuzz-summary.txt
mkdir -p "$build/fuzz-logs"
printf '# target seconds executions finding (%s, %s)\n' "$(date -u +%Y-%m-%dT%H:%MZ)" "$(git rev-parse --short HEAD 2>/dev/null || echo '?')" >"$summary"
found=0
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  findings=$build/fuzz-findings/$target
  log=$build/fuzz-logs/$target.log
  mkdir -p "$corpus" "$findings"
  status=0
  # -timeout: an input that runs this long counts as a hang (a finding too).
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$build/fuzz/$target" "$corpus" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  artifacts=$(find "$findings" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$artifacts" -ne 0 ]; then
    verdict="FINDING (exit $status): $(find "$findings" -type f | head -3 | tr '\n' ' ')"
    found=1
    grep -m 5 -E 'ERROR|runtime error|SUMMARY|deadly signal|timeout' "$log" || true
  else
    verdict="none"
  fi
  printf '%-24s %6ss %12s runs  finding: %s\n' "$target" "$seconds" "${runs:-?}" "$verdict"
  printf '%s %s %s %s\n' "$target" "$seconds" "${runs:-?}" "$verdict" >>"$summary"
done
echo "== fuzz summary in $summary"
exit "$found"

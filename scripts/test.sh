#!/usr/bin/env bash
# Sets everything up and runs all tests: the normal build, the README's install
# commands with a check of the packages they make, then the core tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, the concurrency tests under
# ThreadSanitizer and a short fuzz run. Compiler warnings are errors here
# (TOLVANE_WERROR). Works on a fresh Debian 12 machine as root.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/setup.sh

configure() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_WERROR=ON "$@" >/dev/null
}

echo "== build and test (release)"
configure build
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

echo "== the README's install commands (release build, cpack, the packages checked and installed)"
bash scripts/readme_install.sh

echo "== core tests under AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan -DTOLVANE_SANITIZE=address,undefined -DTOLVANE_BUILD_GUI=OFF -DTOLVANE_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit --timeout 600

echo "== concurrency tests under ThreadSanitizer"
configure build-tsan -DTOLVANE_SANITIZE=thread -DTOLVANE_BUILD_GUI=OFF -DTOLVANE_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target tolvane_service_tests tolvane_app_tests tolvane_concurrency_tests \
  $(grep -q '^build tests/tolvane_cli_tests:' build-tsan/build.ninja && echo tolvane_cli_tests)
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(service|app|concurrency|cli)[.]' --timeout 600

echo "== fuzz smoke: every fuzz target for a short while (clang, ASan + UBSan)"
TOLVANE_FUZZ_BUILD_DIR=$root/build-fuzz bash scripts/fuzz.sh "${TOLVANE_FUZZ_SMOKE_SECONDS:-20}"

echo "== all tests passed ($SECONDS s)"

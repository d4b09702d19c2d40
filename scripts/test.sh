#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets
# (clang's libFuzzer) for a bounded time each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)
# Qt wants a private runtime folder; the tests run headless.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
# The tests that need pid namespaces of their own fail here, rather than skip,
# where the namespaces cannot be made.
export QUELBA_REQUIRE_NAMESPACES=1

# Warnings are errors in every build made here (a user's build only warns).
echo "== build (Release)"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELBA_WERROR=ON >/dev/null
cmake --build build-release -j "$jobs"
echo "== tests"
(cd build-release && ctest --output-on-failure -j "$jobs" --timeout 600)

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELBA_SANITIZE=ON \
      -DQUELBA_WERROR=ON -DQUELBA_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
echo "== tests under sanitizers"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
   LSAN_OPTIONS=suppressions=$PWD/../tests/lsan-suppressions.txt:print_suppressions=0 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -j "$jobs" --timeout 900)

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz targets (clang, libFuzzer, AddressSanitizer)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELBA_WERROR=ON \
      -DQUELBA_BUILD_FUZZ=ON -DQUELBA_BUILD_TESTS=OFF -DQUELBA_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target quelba_fuzzers
  (cd build-fuzz && ctest --output-on-failure -L fuzz --timeout 300)
fi

#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite:
# a normal build, the same suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# a short run of every fuzz target, and the Debian packages built and checked by
# lintian. Fails when any test fails or lintian reports an error or a warning.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

echo "== normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

echo "== sanitizer build (address, undefined)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON -DKEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600

if [ "$FUZZ_SECONDS" -gt 0 ]; then
  echo "== fuzzing, ${FUZZ_SECONDS}s per target"
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKEL_FUZZ=ON -DKEL_BUILD_BENCH=OFF >/dev/null
  targets=$(cut -d'|' -f1 build-fuzz/fuzz_targets.txt | grep -v '^$' || true)
  if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build build-fuzz -j"$jobs" --target $targets
    while IFS='|' read -r name corpus; do
      [ -n "$name" ] || continue
      work=$(mktemp -d)
      echo "-- $name"
      build-fuzz/$(find build-fuzz -name "$name" -type f -perm -u+x -printf '%P\n' | head -n1) \
        -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 "$work" "$corpus" 2>&1 | tail -n 12
      rm -rf "$work"
    done < build-fuzz/fuzz_targets.txt
  fi
fi
if [ "${SKIP_PACKAGES:-0}" != 1 ]; then
  echo "== Debian packages"
  bash scripts/build_packages.sh build-deb
fi
echo "== all tests passed"

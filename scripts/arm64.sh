#!/usr/bin/env bash
# Cross-builds the game's tests for arm64 (Debian's cross compiler, the arm64 libraries beside
# the native ones) and runs the whole suite, walkthroughs and the full run included, under
# qemu-user. On arm64 the shell's lifecycle handlers are registered for real.
# Usage: scripts/arm64.sh [BUILD_DIR]   (default build-arm64; JOBS=N to use fewer cores)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-arm64}
jobs=${JOBS:-$(nproc)}
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

packages=(cmake pkg-config g++-aarch64-linux-gnu qemu-user nlohmann-json3-dev fonts-dejavu-core
          libsdl2-dev:arm64 libsdl2-mixer-dev:arm64 librsvg2-dev:arm64 libcairo2-dev:arm64
          libpango1.0-dev:arm64 libgtest-dev:arm64
          # Without it named, apt finds no way to SDL2_mixer's arm64 headers.
          libjack-jackd2-dev:arm64)
# A newly added architecture's packages are all missing, so deps.sh updates apt's lists for them.
dpkg --print-foreign-architectures | grep -qx arm64 || $sudo dpkg --add-architecture arm64
scripts/deps.sh "${packages[@]}"

# -O1 without debug info keeps the cross build short; the suite is what this build is for, not a
# player's binary.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/arm64-toolchain.cmake" \
      -DCMAKE_BUILD_TYPE=ArmTest -DCMAKE_CXX_FLAGS_ARMTEST="-O1 -g0" > /dev/null
# Only what the suite runs: the test binary (its tests are listed under qemu as it links) and
# the content checker.
t0=$SECONDS
cmake --build "$build" -j"$jobs" --target wendmoor_tests wendmoor-check
echo "arm64: cross build took $((SECONDS - t0)) s"
t0=$SECONDS
readelf -h "$build/tests/wendmoor_tests" | grep -q "Machine: *AArch64" || { echo "not an arm64 build" >&2; exit 1; }

# The suite in a few processes rather than ctest's one per test: under qemu every start costs
# most of a second loading the libraries, more than most tests take. gtest's shards split the
# tests between the processes, two per core so a long one (the full run) does not hold a core
# idle at the end.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
shards=$((jobs * 2))
pids=()
for ((i = 0; i < shards; ++i)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i qemu-aarch64 "$build/tests/wendmoor_tests" --gtest_brief=1 \
    > "$logs/shard$i.log" 2>&1 &
  pids+=($!)
done
qemu-aarch64 "$build/wendmoor-check" content > "$logs/check.log" 2>&1 &
pids+=($!)
failed=0
for ((i = 0; i < ${#pids[@]}; ++i)); do
  if ! wait "${pids[$i]}"; then
    failed=1
    log=$([ $i -lt $shards ] && echo "$logs/shard$i.log" || echo "$logs/check.log")
    echo "== $(basename "$log" .log) failed:"
    cat "$log"
  fi
done
ran=$(cat "$logs"/shard*.log | awk '/^\[==========\] [0-9]+ tests? from .* ran/ { n += $2 } END { print n + 0 }')
echo "arm64: $ran tests in $shards processes under qemu, and the content check, in $((SECONDS - t0)) s:" \
     "$([ $failed -eq 0 ] && echo passed || echo FAILED)"
exit $failed

#!/usr/bin/env bash
# Frame-time benchmark: plays bench/frame_replay.txt (the story, the main menu, the map and its
# zoom into the tutorial, the level loaded, back to the map, the tutorial again and back) in a
# real window, under Xvfb when there is no display, from a fresh data folder and with the GL
# driver's shader cache off (as on a first start), RUNS times (default 2). Each run prints the
# frame-time spread, the time to the first frame and the peak memory. Then it leaves the map at
# rest (bench/idle_map.txt) and stands still in the tutorial (bench/idle_tutorial.txt) and prints
# the CPU time the whole process used over ten seconds of each. Last it checks the figures:
# no gap over 40 ms between frames, peak memory under 200 MB, at most 1.5 CPU seconds in ten at
# rest on the map and 6 in the tutorial; the exit status is 1 if any is missed.
# Usage: scripts/frame_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-2}
replay=bench/frame_replay.txt

scripts/deps.sh
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" --target wendmoor -j"$(nproc)" > /dev/null

export SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-opengl}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
# The last event's tick and a little beyond, so every run ends at the same tick.
lastTick() { grep -v '^#' "$1" | awk 'NF { t = $1 } END { print t }'; }
# One run: its frame stats on stdout.
play() {
  local data
  data=$(mktemp -d)
  local args=("$build/wendmoor" "$@" --data-dir "$data" --frame-stats "$data/frames.txt")
  scripts/in_window.sh "${args[@]}" > /dev/null
  cat "$data/frames.txt"
  rm -rf "$data"
}

missed=0
check() {   # what, value, limit
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then echo "  met: $1 $2 (at most $3)"
  else echo "  NOT MET: $1 $2 (at most $3)"; missed=1; fi
}
worstGap=0
peak=0
for run in $(seq 1 "$runs"); do
  stats=$(play --replay "$replay" --ticks $(( $(lastTick "$replay") + 90 )))
  echo "run $run:"
  sed 's/^/  /' <<< "$stats"
  gap=$(awk '/^frame gaps/ { for (i = 1; i <= NF; ++i) if ($i == "max") print $(i + 1) }' <<< "$stats")
  mem=$(awk '/^peak memory/ { print $3 }' <<< "$stats")
  worstGap=$(awk -v a="$worstGap" -v b="$gap" 'BEGIN { print (b > a ? b : a) }')
  peak=$(( mem > peak ? mem : peak ))
done
# Each rests for the last 300 ticks (ten seconds) of its run, which the CPU line counts.
map=$(play --replay bench/idle_map.txt --ticks 1200)
echo "the map at rest:"
grep -E '^(frames|cpu)' <<< "$map" | sed 's/^/  /'
tutorial=$(play --level tutorial --replay bench/idle_tutorial.txt --ticks 1000)
echo "standing still in the tutorial:"
grep -E '^(frames|cpu)' <<< "$tutorial" | sed 's/^/  /'
for s in "$map" "$tutorial"; do
  mem=$(awk '/^peak memory/ { print $3 }' <<< "$s")
  peak=$(( mem > peak ? mem : peak ))
done
echo "goals:"
check "longest gap between frames (ms)" "$worstGap" 40
check "peak memory (MB) under" "$peak" 199
check "CPU seconds in ten, the map at rest" "$(awk '/^cpu/ { print $2 }' <<< "$map")" 1.5
check "CPU seconds in ten, still in the tutorial" "$(awk '/^cpu/ { print $2 }' <<< "$tutorial")" 6
exit $missed

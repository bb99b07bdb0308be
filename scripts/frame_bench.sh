#!/usr/bin/env bash
# Frame-time benchmark: plays bench/frame_replay.txt (the story, the main menu, the map and its
# zoom into the tutorial, the level loaded, back to the map, the tutorial again and back) in a
# real window, under Xvfb when there is no display, from a fresh data folder, RUNS times
# (default 2). Each run prints the frame-time spread, the time to the first frame and the peak
# memory. Usage: scripts/frame_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-2}
replay=bench/frame_replay.txt

scripts/deps.sh
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" --target wendmoor -j"$(nproc)" > /dev/null

# The last event's tick and a little beyond, so every run ends at the same tick.
ticks=$(( $(grep -v '^#' "$replay" | awk 'NF { t = $1 } END { print t }') + 90 ))
export SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-opengl}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
for run in $(seq 1 "$runs"); do
  data=$(mktemp -d)
  args=("$build/wendmoor" --replay "$replay" --ticks "$ticks" --data-dir "$data" --frame-stats "$data/frames.txt")
  scripts/in_window.sh "${args[@]}"
  echo "run $run:"
  sed 's/^/  /' "$data/frames.txt"
  rm -rf "$data"
done

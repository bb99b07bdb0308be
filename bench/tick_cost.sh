#!/bin/sh
# Instructions per tick of each level while the character walks (callgrind, counting only inside
# Stage::tick): a headless run to tick 870 of bench/walk.replay less one to tick 390, over the
# 480 ticks between. Usage: bench/tick_cost.sh [BUILD_DIR] (default build).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
collect() {   # level ticks
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy valgrind --tool=callgrind --toggle-collect='wm::Stage::tick()' \
        --callgrind-out-file=/dev/null "$build/wendmoor" --headless --level "$1" --ticks "$2" \
        --replay "$here/bench/walk.replay" --data-dir "$out/$1-$2" 2>&1 |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' >"$out/$1-$2.ir"
}
levels="tutorial mountains1 map3 map4 map5"
for level in $levels; do
    mkdir -p "$out/$level-390" "$out/$level-870"
    collect "$level" 390 &
    collect "$level" 870 &
    wait
done
printf '| level | instructions per tick |\n|---|---|\n'
for level in $levels; do
    a=$(cat "$out/$level-390.ir")
    b=$(cat "$out/$level-870.ir")
    printf '| %s | %s |\n' "$level" $(( (b - a) / 480 ))
done

#!/usr/bin/env bash
# The random-input soak under the sanitizers (touches, keys, a pad, the app sent away and back):
# the shell from the start and each level, EVENTS in all (default 100000) shared between them,
# side by side, seeded by SEED (default 1). Each run prints its longest tick and memory growth; a
# crash, sanitizer report, hang or level that can no longer be won fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
events=${1:-100000}
seed=${2:-1}
scripts/asan_build.sh > /dev/null
source scripts/asan_env.sh
runs=("" tutorial mountains1 map3 map4 map5)
each=$(( events / ${#runs[@]} ))
pids=() logs=()
for i in "${!runs[@]}"; do
  r=${runs[$i]}
  log=build-asan/soak_${r:-shell}.log
  logs+=("$log")
  build-asan/wendmoor-soak --seed $((seed + i)) --events "$each" ${r:+--level "$r"} > "$log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!runs[@]}"; do
  if wait "${pids[$i]}"; then
    tail -n 1 "${logs[$i]}"
  else
    echo "soak ${runs[$i]:-shell} (seed $((seed + i))): FAILED"
    tail -n 60 "${logs[$i]}"
    failed=1
  fi
done
exit $failed

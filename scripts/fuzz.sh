#!/usr/bin/env bash
# Builds the libFuzzer targets (in the shared sanitizer build, build-asan/) and runs each
# reader's target for SECONDS (default 60), all side by side. Seeds come from the real content
# and fuzz/seeds/; the corpora grow in build-asan/corpus/ and carry over to the next run. A crash
# leaves its input in build-asan/crashes/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

targets=(movie svg replay store settings pads)
scripts/asan_build.sh > /dev/null

corpus=build-asan/corpus crashes=build-asan/crashes
mkdir -p "$crashes"
for t in "${targets[@]}"; do mkdir -p "$corpus/$t"; done
cp content/shell.json content/messenger.json content/moor_scenery.json content/creatures_map5.json "$corpus/movie/"
cp content/art/levels/common/ring.svg content/art/levels/map4/flame.svg content/art/story/map_scroll.svg \
   content/art/story/cottage.svg "$corpus/svg/"
cp content/settings.json "$corpus/settings/"
cp fuzz/seeds/replay/* "$corpus/replay/"
cp fuzz/seeds/store/* "$corpus/store/"
cp fuzz/seeds/pads/* "$corpus/pads/"

pids=()
for t in "${targets[@]}"; do
  build-asan/fuzz/fuzz_$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/$t-" "$corpus/$t" > "build-asan/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $t: clean, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-asan/fuzz_$t.log" | grep -o '[0-9]*$') runs"
  else
    echo "fuzz $t: FAILED (see build-asan/fuzz_$t.log and $crashes/)"
    tail -n 40 "build-asan/fuzz_$t.log"
    failed=1
  fi
done
exit $failed

#!/usr/bin/env bash
# Plays the game in a real window (scripts/in_window.sh: under Xvfb when there is no display)
# from a fresh data folder with four levels won: bench/window_start.replay takes it to the map,
# then LAPS laps of bench/window_lap.replay (default 3) each choose every level in turn with the
# arrows or the d-pad, walk in it with keys or the stick and leave it through its menu, with the
# pad unplugged and the app sent away and back on the way. A gamepad mapping file lies in the data
# folder and another mapping in SDL_GAMECONTROLLERCONFIG, as a player's would.
#
# The game's resident memory is read every half second; each lap's mean and peak are printed.
# With three laps or more the run fails if memory keeps growing after the first lap: the last
# lap's mean more than LAP_GROWTH_MB (default 12) above the second's. The first lap loads every
# level and fills the drawing caches to their budgets, so it is not compared; the mean, not the
# peak, since the caches' fill swings the peaks by more than that. WM_RSS_LOG=FILE keeps the
# samples.
#
# BUILD_DIR (default build) is the build whose game runs; the sanitizer build (build-asan, made by
# scripts/asan_build.sh) runs the window, the renderer, its raster threads and the pad code under
# AddressSanitizer and UndefinedBehaviorSanitizer, and any report fails the run.
# A run that does not enter every level of every lap (the replay lost its way) fails too.
# Usage: scripts/window_laps.sh [BUILD_DIR] [LAPS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
laps=${2:-3}
growth_mb=${LAP_GROWTH_MB:-12}
start_replay=bench/window_start.replay lap_replay=bench/window_lap.replay

sanitized=0
if [ "$build" = build-asan ]; then
  sanitized=1
  scripts/asan_build.sh > /dev/null
  source scripts/asan_env.sh
  unset SDL_VIDEODRIVER   # a real window this time
  # The X and GL libraries SDL unloads at the end leave a few allocations that LeakSanitizer
  # cannot name (their code is gone) and so cannot be told apart; the suite and the soak check
  # the game's own leaks, and the plain laps check that memory does not grow.
  export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
else
  scripts/deps.sh
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build "$build" --target wendmoor -j"$(nproc)" > /dev/null
fi

# The lap's length is in its header; the laps follow the start one after the other.
lap_ticks=$(sed -n 's/^# lap lasts \([0-9]*\) ticks.*/\1/p' "$lap_replay")
first_lap=$(grep -v '^#' "$start_replay" | awk 'NF { t = $1 } END { print t }')
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
{
  cat "$start_replay"
  for i in $(seq 0 $((laps - 1))); do
    awk -v off=$((first_lap + i * lap_ticks)) '/^#/ || NF == 0 { next } { $1 += off; print }' "$lap_replay"
  done
} > "$data/run.replay"
ticks=$((first_lap + laps * lap_ticks + 30))
echo '{"savedScore": 5}' > "$data/wendmoor.store"
cat > "$data/gamecontrollerdb.txt" <<'MAP'
# Two pads as SDL's mapping file describes them
03000000de2800000112000001000000,Window Run Pad,a:b0,b:b1,x:b2,y:b3,back:b6,start:b7,guide:b8,leftshoulder:b4,rightshoulder:b5,leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,righttrigger:a5,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,platform:Linux,
03000000de2800000211000001000000,Window Run Pad Two,a:b1,b:b0,x:b3,y:b2,start:b9,back:b8,leftx:a0,lefty:a1,dpup:b12,dpdown:b13,dpleft:b14,dpright:b15,platform:Linux,
MAP
export SDL_GAMECONTROLLERCONFIG="03000000de2800000311000001000000,Window Run Pad Three,a:b0,x:b2,start:b7,leftx:a0,lefty:a1,platform:Linux,"
export SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-opengl}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

WM_PID_FILE="$data/pid" scripts/in_window.sh "$build/wendmoor" --replay "$data/run.replay" --ticks "$ticks" \
  --data-dir "$data" --frame-stats "$data/frames.txt" --log "$data/log.txt" > "$data/out.txt" 2>&1 &
runner=$!
# The resident memory, every half second, as "SECONDS KIB" (the clock's), while the game runs.
for _ in $(seq 1 600); do [ -s "$data/pid" ] && break; sleep 0.1; done
pid=$(cat "$data/pid" 2>/dev/null || true)
while [ -n "$pid" ] && kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [ -n "$kb" ]; do
  echo "$(date +%s.%N) $kb" >> "$data/rss.txt"
  sleep 0.5
done
rc=0
wait "$runner" || rc=$?
if [ $rc -ne 0 ]; then
  echo "window_laps: the game failed (exit $rc)"
  tail -n 80 "$data/out.txt"
  exit 1
fi
grep -E '^(frames|frame work|peak memory)' "$data/frames.txt" || true

# Every level of every lap must have been entered, or the laps measured nothing: each level's
# movie is loaded once, and its intro flight starts every time.
entered=$(grep -c '^auf_dem_ersten_bild$' "$data/log.txt" || true)
if [ "$(grep -c '^level_' "$data/log.txt" || true)" -lt 5 ] || [ "$entered" -lt $((5 * laps)) ]; then
  echo "window_laps: entered $entered levels, not $((5 * laps)): the replay lost its way"
  exit 1
fi

[ -z "${WM_RSS_LOG:-}" ] || cp "$data/rss.txt" "$WM_RSS_LOG"
# Each lap's share of the samples, by its share of the ticks (the game keeps to real time, and
# where a slow machine falls behind it does so all along).
awk -v first="$first_lap" -v lap="$lap_ticks" -v total="$ticks" -v laps="$laps" -v growth="$growth_mb" '
  { t[NR] = $1; kb[NR] = $2 }
  END {
    if (NR < 2) { print "window_laps: no memory samples"; exit 1 }
    span = t[NR] - t[1]
    for (i = 1; i <= NR; i++) {
      tick = (t[i] - t[1]) / span * total
      n = tick < first + lap ? 1 : int((tick - first) / lap) + 1
      if (n > laps) n = laps
      if (kb[i] > peak[n]) peak[n] = kb[i]
      sum[n] += kb[i]
      count[n]++
    }
    line = "resident memory of each lap, mean (peak):"
    for (n = 1; n <= laps; n++) {
      mean[n] = count[n] ? sum[n] / count[n] : 0
      line = line sprintf(" %.0f (%.0f) MB", mean[n] / 1024, peak[n] / 1024)
    }
    print line
    if (laps >= 3 && mean[laps] - mean[2] > growth * 1024) {
      printf "window_laps: memory keeps growing after the first lap (a mean of %.0f MB in lap 2, %.0f MB in lap %d)\n",
             mean[2] / 1024, mean[laps] / 1024, laps
      exit 1
    }
  }' "$data/rss.txt"
[ $sanitized = 0 ] || echo "window_laps: no sanitizer report"

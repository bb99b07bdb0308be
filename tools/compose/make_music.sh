#!/usr/bin/env bash
# Regenerates the game's seven music tracks in content/music/ from the note data in tracks/.
# Installs what it needs first (FluidSynth, Debian's General MIDI soundfont, lame, the compiler);
# the game itself needs none of this. Each track is rendered through FluidSynth to WAV, encoded
# at 96 kbit/s CBR, 44.1 kHz, then decoded again and measured, so a broken encode or a clipped,
# mistimed, broken-up or seamed track stops the script.
#
#   tools/compose/make_music.sh [build dir]    (default: build-music/compose)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-music/compose}"
out="$root/content/music"

"$root/scripts/deps.sh" build-essential cmake pkg-config libfluidsynth-dev fluid-soundfont-gm lame

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target wm-compose -j"$(nproc)" >/dev/null
tool="$build/wm-compose"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# track file -> game file name
tracks=(
  "intro:intro_music96.mp3"
  "menu:menu_music96.mp3"
  "tutorial:tutorial_music96.mp3"
  "map2:map2_music96.mp3"
  "map3:map3_music96.mp3"
  "map4:map4_music96.mp3"
  "map5:map5_music96.mp3"
)

field() { sed -n "s/.*$1=\([0-9.-]*\).*/\1/p"; }

for entry in "${tracks[@]}"; do
  name="${entry%%:*}"
  mp3="${entry#*:}"
  echo "== $name -> content/music/$mp3"
  rendered="$("$tool" render "$here/tracks/$name.txt" "$work/$name.wav")"
  echo "   rendered: $rendered"
  lame --quiet --cbr -b 96 --resample 44.1 -q 2 "$work/$name.wav" "$out/$mp3"
  lame --quiet --decode "$out/$mp3" "$work/$name.decoded.wav"
  decoded="$("$tool" stats "$work/$name.decoded.wav")"
  echo "   decoded:  $decoded"
  echo "   file:     $(file -b "$out/$mp3")"

  # The decoded length must match the render (the decoder trims the encoder's delay and padding
  # when it reads the gapless header; allow one MP3 frame either way).
  want="$(echo "$rendered" | field seconds)"
  got="$(echo "$decoded" | field seconds)"
  peak="$(echo "$decoded" | field peak)"
  rate="$(echo "$decoded" | field rate)"
  seam="$(echo "$decoded" | field seam)"
  step="$(echo "$decoded" | field step999)"
  quiet="$(echo "$rendered" | field quietest50ms)"
  loops=1; [ "$name" = intro ] && loops=0
  # A looping track's last-to-first step must be an ordinary one, no larger than the step only
  # one in a thousand inside the track exceeds; anything bigger would be heard as a click.
  # A loop never falls silent: its quietest 50 ms stays above -40 dBFS (the one-shot fades out).
  awk -v w="$want" -v g="$got" -v p="$peak" -v r="$rate" -v n="$name" -v s="$seam" -v t="$step" -v l="$loops" -v q="$quiet" 'BEGIN {
    bad = 0
    if (r != 44100) { print "   FAIL " n ": sample rate " r; bad = 1 }
    if (g < w - 0.03 || g > w + 0.03) { print "   FAIL " n ": decoded " g " s, rendered " w " s"; bad = 1 }
    if (p >= 0.999) { print "   FAIL " n ": decoded peak " p " clips"; bad = 1 }
    if (l && s > t) { print "   FAIL " n ": loop seam step " s " is above the typical step " t; bad = 1 }
    if (l && q < 0.01) { print "   FAIL " n ": a 50 ms stretch at " q " RMS is a gap in the music"; bad = 1 }
    exit bad
  }'
done

echo
ls -l "$out"/*.mp3

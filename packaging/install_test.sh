#!/usr/bin/env bash
# The game as a player gets it: installed into a temporary prefix (and moved elsewhere after),
# started from another folder, its menu entry and metainfo validated, and the .deb built, its
# dependencies read and its contents run. Usage: install_test.sh BUILD_DIR APP_ID
# Exits 77 (skipped) after the other checks when a validator is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs an installed program headless for a few ticks from a folder of its own, and checks the
# game got going (its shell movie found and playing).
run_from_elsewhere() {
  local program=$1 where
  where=$(mktemp -d "$work/cwd.XXXX")
  (cd "$where" && "$program" --headless --ticks 40 --data-dir "$where/data" --dump-state state.json) ||
    fail "$program did not run from $where"
  grep -q '"tick": *40' "$where/state.json" || fail "$program stopped before tick 40: $(head -c 300 "$where/state.json")"
  grep -q '"frame": *[1-9]' "$where/state.json" || fail "$program has no shell playing"
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
for f in bin/wendmoor share/wendmoor/shell.json share/wendmoor/art/icon.svg share/wendmoor/music \
         "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
         "share/icons/hicolor/scalable/apps/$id.svg"; do
  [ -e "$prefix/$f" ] || fail "the install has no $f"
done
for size in 16 22 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon (is rsvg-convert installed? scripts/deps.sh installs it)"
  # The PNG header holds the width and height as big-endian words at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dims"
done
[ ! -e "$prefix/share/wendmoor/FORMAT.md" ] || fail "the content's format notes were installed"

"$prefix/bin/wendmoor" --version | grep -Eq '^wendmoor [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version"
run_from_elsewhere "$prefix/bin/wendmoor"
# Nothing in the program points at where it was built or installed: a moved install still runs.
mv "$prefix" "$work/moved"
run_from_elsewhere "$work/moved/bin/wendmoor"
# Without its content beside it the program says where it looked.
mkdir -p "$work/bare/bin" && cp "$work/moved/bin/wendmoor" "$work/bare/bin/"
if "$work/bare/bin/wendmoor" --headless --ticks 1 2> "$work/bare.err"; then fail "ran without its content"; fi
grep -q "cannot find the game's content" "$work/bare.err" || fail "no word of the missing content: $(cat "$work/bare.err")"

# The .deb: the libraries the program links against (from dpkg-shlibdeps) and the font.
cpack --config "$build/CPackConfig.cmake" -B "$work/deb" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/deb/wendmoor_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libsdl2-mixer-2.0-0 librsvg2-2 libcairo2 libpango-1.0-0 libstdc++6 fonts-dejavu-core; do
  [[ "$depends" == *"$lib"* ]] || fail "the .deb does not depend on $lib: $depends"
done
dpkg-deb -x "$deb" "$work/debroot"
[ -f "$work/debroot/usr/share/applications/$id.desktop" ] || fail "the .deb has no menu entry"
run_from_elsewhere "$work/debroot/usr/bin/wendmoor"

missing=()
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$work/moved/share/applications/$id.desktop" || fail "desktop-file-validate"
else
  missing+=(desktop-file-validate)
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net --explain "$work/moved/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
else
  missing+=(appstreamcli)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: the install and the .deb are fine, but ${missing[*]} not installed (scripts/deps.sh installs them)"
  exit 77
fi
echo "install, .deb and validators: fine"

#!/usr/bin/env bash
# Builds build-asan/: the test suite, the content checker, the soak and the fuzz targets (the
# target wm_checked) with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage
# (clang 14, -DWM_FUZZ=ON), one build shared by scripts/sanitize.sh, scripts/soak.sh and
# scripts/fuzz.sh, so the libraries are compiled once for all three. -O1 -g1: the reports keep
# their file:line stacks at a fraction of the cost of -O2 -g.
# JOBS sets the parallel compiles (default: every core). WM_ASAN_BUILT=1 says the caller has
# built everything already (CI, before running the scripts side by side: two makes must never
# work in one folder at once).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${WM_ASAN_BUILT:-}" = 1 ] && exit 0

scripts/deps.sh clang-14 libclang-rt-14-dev

# A folder configured for another compiler cannot be switched over; start it afresh.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-14$' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -DWM_FUZZ=ON -DWM_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" > /dev/null

# A source saved while it is being compiled leaves an object made from the old text but dated
# after the new one, which make then never rebuilds: in a tree others edit, one binary then mixes
# two layouts of a class (as a bad free in a destructor the caller's file inlined). So whatever
# was saved during the build has the objects that read it rebuilt, until a build runs undisturbed.
stamp=build-asan/.build-started
for round in 1 2 3 4 5; do
  touch "$stamp"
  cmake --build build-asan -j"${JOBS:-$(nproc)}" --target wm_checked
  mapfile -t changed < <(find app runtime shell level objects tools tests fuzz bench -newer "$stamp" \
                           \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null)
  [ ${#changed[@]} -eq 0 ] && exit 0
  echo "asan_build: ${changed[*]} changed during the build; rebuilding what reads them"
  for f in "${changed[@]}"; do
    grep -rlF --include='*.o.d' "$PWD/$f" build-asan | sed 's/\.d$//' | xargs -r rm -f
  done
done
echo "asan_build: the sources kept changing; build-asan may be inconsistent" >&2
exit 1

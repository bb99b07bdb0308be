#!/usr/bin/env bash
# Builds the given targets with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (shared by scripts/sanitize.sh and scripts/soak.sh), and says how to run them.
set -euo pipefail
cd "$(dirname "$0")/.."
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
cmake --build build-asan -j"$(nproc)" --target "$@"

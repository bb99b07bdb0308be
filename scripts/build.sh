#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info). WM_WERROR=ON (test.sh sets it)
# makes any compiler warning an error; without it the folder keeps what it was configured with.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo ${WM_WERROR:+-DWM_WERROR="$WM_WERROR"} > /dev/null
cmake --build build -j"$(nproc)"

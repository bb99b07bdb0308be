#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs it with ctest (JOBS at a time, default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/asan_build.sh
source scripts/asan_env.sh
cd build-asan
ctest --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 600

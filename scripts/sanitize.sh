#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs it with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/asan_build.sh wendmoor_tests wendmoor-check
source scripts/asan_env.sh
cd build-asan
ctest --output-on-failure -j"$(nproc)" --timeout 600

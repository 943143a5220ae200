#!/usr/bin/env bash
# Checks the formatting, builds kel twice (optimised, and with AddressSanitizer
# and UndefinedBehaviorSanitizer), runs the whole test suite on both, then
# every fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=2

# One format for the whole tree.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Fuzz smoke: every fuzz target briefly (needs clang).
fuzz/run 20

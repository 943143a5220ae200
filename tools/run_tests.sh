#!/usr/bin/env bash
# Checks the formatting, builds kel twice (optimised, and with AddressSanitizer
# and UndefinedBehaviorSanitizer), runs the whole test suite on both, then
# every fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=2

# What the build and the tests need from Debian, installed when missing.
packages=(g++ cmake make libgtest-dev libbenchmark-dev time clang libclang-rt-14-dev clang-format
  libcli11-dev nlohmann-json3-dev librsvg2-bin mandoc groff-base libxml2-utils libxml2-dev python3 dpkg-dev fakeroot
  chromium chromium-driver python3-selenium)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# One format for the whole tree.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# Our builds treat warnings as errors; a user's build does not.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DKEL_TESTS=ON -DKEL_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DBUILD_TESTING=ON -DKEL_TESTS=ON \
  -DKEL_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Fuzz smoke: every fuzz target briefly (needs clang).
fuzz/run 20

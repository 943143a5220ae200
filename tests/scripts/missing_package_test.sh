#!/usr/bin/env bash
# Configuring without one of the packages the build needs stops at once with
# a message naming the Debian package to install.
#
#   missing_package_test.sh SOURCE_DIR CXX_COMPILER
set -euo pipefail
source=$1
cxx=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# CMake package name, the Debian package named, the options that need it.
cases=(
  "CLI11 libcli11-dev"
  "nlohmann_json nlohmann-json3-dev"
  "GTest libgtest-dev -DBUILD_TESTING=ON -DKEL_TESTS=ON"
  "LibXml2 libxml2-dev -DBUILD_TESTING=ON -DKEL_TESTS=ON"
  "benchmark libbenchmark-dev -DBUILD_TESTING=OFF -DKEL_BENCH=ON"
)
for c in "${cases[@]}"; do
  read -r package debian options <<<"$c"
  # shellcheck disable=SC2086
  if out=$(cmake -S "$source" -B "$scratch/$package" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_DISABLE_FIND_PACKAGE_"$package"=ON $options 2>&1); then
    fail "configuring without $package succeeded"
  fi
  grep -q "$package not found: apt-get install $debian" <<<"$out" ||
    fail "configuring without $package does not name $debian: $out"
done

#!/usr/bin/env bash
# Each library sees only its own headers and those of the libraries it links:
# builds probe targets of the build tree (tests/CMakeLists.txt) that include,
# from a library, a header of a library it does not link. Every such probe must
# fail on that missing header; the control probe, which includes a header of a
# linked library the same way, must build.
#
#   layer_includes_test.sh BUILD_DIR CONTROL_TARGET TARGET:HEADER...
set -euo pipefail
build=$1
control=$2
shift 2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

out=$(cmake --build "$build" --target "$control" 2>&1) || fail "the control probe $control does not build: $out"
for probe in "$@"; do
  target=${probe%%:*}
  header=${probe#*:}
  if out=$(cmake --build "$build" --target "$target" 2>&1); then
    fail "$target builds: its library reaches $header"
  fi
  # GCC: "x.h: No such file or directory"; Clang: "'x.h' file not found".
  grep -Eq "${header//./\\.}'?:? (No such file or directory|file not found)" <<<"$out" ||
    fail "$target fails for another reason than the missing $header: $out"
done
echo "${#@} upward includes refused"

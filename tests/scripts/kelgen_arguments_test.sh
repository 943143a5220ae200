#!/usr/bin/env bash
# kelgen writes a demo only for the arguments it understands.
#
#   kelgen_arguments_test.sh KELGEN
set -euo pipefail
kelgen=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ "$("$kelgen" --help)" = "usage: kelgen NAME [BLOCKS] [--busy] | kelgen NAME -mb MEGABYTES [--busy]" ] || fail "--help"
for args in "" "--blocks 5" "-x" "d 5 6" "d five" "d -mb" "d -mb x" "d 5 -mb 1" "d -5" "--busy" "d --busy --busy" "d -mb --busy"; do
  status=0
  # shellcheck disable=SC2086
  "$kelgen" $args >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "kelgen $args: exit status $status, not 2"
  [ -z "$(ls)" ] || fail "kelgen $args wrote $(ls)"
done
"$kelgen" d 8 >/dev/null || fail "kelgen d 8"
[ -f d.dem ] && [ -f d.blk ] || fail "kelgen d 8 wrote no demo"
"$kelgen" b 8 --busy >/dev/null || fail "kelgen b 8 --busy"
[ -f b.dem ] && [ -f b.blk ] || fail "kelgen b 8 --busy wrote no demo"
cmp -s d.dem b.dem && fail "--busy wrote the plain demo"
echo "kelgen arguments: ok"

#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and packages it as a .deb:
# the program, its manual page, its bash completion and its papers must all
# be there, the manual page must render without a warning, and the help, the
# manual page and the completion must know every command the program has.
#
#   install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
files=(bin/kel share/man/man1/kel.1 share/bash-completion/completions/kel share/doc/kel/README.md
  share/doc/kel/LICENSE share/doc/kel/docs/text-format.md share/doc/kel/docs/sample-path.png
  share/doc/kel/samples/sample.dem share/doc/kel/samples/sample.blk)
for f in "${files[@]}"; do
  [ -f "$prefix/$f" ] || fail "cmake --install left out $f"
done
[ -x "$prefix/bin/kel" ] || fail "bin/kel is not executable"
# Every file the installed README links to is installed beside it.
while read -r target; do
  [ -f "$prefix/share/doc/kel/$target" ] || fail "the installed README links to $target, which is not installed"
done < <(grep -o '](\([^)#]*\))' "$prefix/share/doc/kel/README.md" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*://')

kel=$prefix/bin/kel
[ "$("$kel" --version)" = "kel $version" ] || fail "kel --version does not say kel $version"
help=$("$kel" --help)
[ "$("$kel" -h)" = "$help" ] || fail "kel -h and kel --help differ"

# The manual page: no warning from either formatter, the right version, and
# an entry for every switch and long command that the help lists.
man=$prefix/share/man/man1/kel.1
lint=$(mandoc -Tlint "$man" 2>&1) || true
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"
warnings=$(groff -man -ww -z "$man" 2>&1) || true
[ -z "$warnings" ] || fail "groff -man -ww -z: $warnings"
grep -q "^\.TH KEL 1 .*\"kel $version\"" "$man" || fail "the manual page does not name version $version"
page=$(mandoc -Tascii "$man" | col -b)
while read -r use; do
  command=${use%% *}
  command=${command%%\[*}
  grep -q -- "^       $command\b" <<<"$page" || fail "the manual page has no entry for $command"
done < <(sed -n 's/^  kel \(-[^ ]*\)/\1/p' <<<"$help")

# The completion, in a folder of files of each kind.
mkdir "$scratch/names"
cd "$scratch/names"
touch run.dem run.blk arena.cam notes.txt
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kel; ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$prefix/share/bash-completion/completions/kel" "$kel" "$@" | sort | tr '\n' ' '
}
first=$(complete_words "")
for w in -t -b -p -s -c -1 -m -d -2 -l -lp -vq -vf -z -u -a -k -n -h --help --version; do
  grep -q -- " $w " <<<" $first" || fail "the completion does not offer $w"
done
[ "$(complete_words -t "")" = "run.dem " ] || fail "the completion of -t offers: $(complete_words -t "")"
[ "$(complete_words -c run.dem "")" = "run.dem " ] || fail "the completion of -c's output offers other names"
[ -z "$(complete_words -p run.dem "")" ] || fail "the completion offers files for a block number"
# An option's value takes its own kind and is no parameter.
[ "$(complete_words --report run.dem --regions "")" = "arena.cam " ] ||
  fail "the completion of --report's --regions offers: $(complete_words --report run.dem --regions "")"
[ -z "$(complete_words --report run.dem --regions arena.cam "")" ] ||
  fail "the completion takes --regions' value for OUT.html"
cd "$scratch"

# The Debian package holds the same files under /usr and runs once unpacked.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack -G DEB: $(cat "$scratch/cpack.log")"
deb=$(ls "$scratch"/package/kel_*.deb)
listing=$(dpkg-deb -c "$deb")
packaged=("${files[@]/share\/man\/man1\/kel.1/share/man/man1/kel.1.gz}" share/doc/kel/copyright)
for f in "${packaged[@]}"; do
  grep -q " \./usr/$f\$" <<<"$listing" || fail "the package leaves out /usr/$f"
done
grep -q " \./usr/share/man/man1/kel.1\$" <<<"$listing" && fail "the package holds the manual page uncompressed"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package does not depend on the C library"
dpkg-deb -x "$deb" "$scratch/unpacked"
[ "$("$scratch/unpacked/usr/bin/kel" --version)" = "kel $version" ] || fail "the packaged kel does not run"
echo "install and package: ok"

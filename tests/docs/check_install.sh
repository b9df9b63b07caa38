#!/bin/sh
# cmake --install puts the program, its man page and its papers where a
# Debian system looks for them, and nothing of the tests.
# usage: check_install.sh BUILD_DIR VERSION
set -u
build=$1
version=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/penwick-install-XXXXXX")
trap 'rm -rf "$root"' EXIT
status=0
fail() {
    echo "$*"
    status=1
}

cmake --install "$build" --prefix "$root/usr" >"$root.log" 2>&1 || {
    cat "$root.log"
    rm -f "$root.log"
    exit 1
}
rm -f "$root.log"

expected="usr/bin/penwick
usr/share/doc/penwick/PENWICK.DOC
usr/share/doc/penwick/README.md
usr/share/doc/penwick/changelog.gz
usr/share/doc/penwick/copyright
usr/share/man/man1/penwick.1.gz"
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ; got:
$actual"

[ -x "$root/usr/bin/penwick" ] || fail "usr/bin/penwick is not executable"
shown=$("$root/usr/bin/penwick" --version)
[ "$shown" = "penwick $version" ] || fail "the installed penwick --version says '$shown'"

for packed in usr/share/man/man1/penwick.1.gz usr/share/doc/penwick/changelog.gz; do
    gzip -t "$root/$packed" 2>/dev/null || fail "$packed is not gzip"
    # A time stamp in the header would make every build differ.
    stamp=$(od -An -tu4 -j4 -N4 "$root/$packed" | tr -d ' ')
    [ "$stamp" = 0 ] || fail "$packed has a time stamp in its gzip header"
done
gzip -dc "$root/usr/share/man/man1/penwick.1.gz" | grep -q "penwick $version" ||
    fail "the man page does not carry version $version"
gzip -dc "$root/usr/share/doc/penwick/changelog.gz" | head -n 1 | grep -q "^penwick ($version)" ||
    fail "the changelog does not start with version $version"
grep -q "MIT License" "$root/usr/share/doc/penwick/copyright" || fail "copyright is not the licence"

for dir in $(cd "$root" && find . -mindepth 1 -type d); do
    mode=$(stat -c %a "$root/$dir")
    [ "$mode" = 755 ] || fail "$dir has mode $mode"
done
exit "$status"

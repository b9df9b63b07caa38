#!/bin/sh
# cmake --install puts the program, its man pages, the user's documents, the
# example settings and the completion where a Debian system looks for them,
# packed as policy asks, and nothing of the tests.
# usage: check_install.sh SOURCE_DIR BUILD_DIR VERSION
set -u
source=$1
build=$2
version=$3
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

doc=usr/share/doc/penwick
expected="usr/bin/penwick
usr/share/bash-completion/completions/penwick
$doc/PENWICK.DOC.gz
$doc/README
$doc/changelog.gz
$doc/copyright
$doc/examples/penwick.conf
usr/share/man/man1/penwick.1.gz
usr/share/man/man5/penwick.conf.5.gz"
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ; got:
$actual"

[ -x "$root/usr/bin/penwick" ] || fail "usr/bin/penwick is not executable"
shown=$("$root/usr/bin/penwick" --version | head -n 1)
[ "$shown" = "penwick $version" ] || fail "the installed penwick --version says '$shown'"

# Policy: the changelog and the man pages always packed, any other document
# over 4 KiB packed and none under; -n so that no time stamp differs.
for file in $(cd "$root" && find usr/share/doc usr/share/man -type f); do
    case $file in
        *.gz)
            gzip -t "$root/$file" 2>/dev/null || { fail "$file is not gzip"; continue; }
            stamp=$(od -An -tu4 -j4 -N4 "$root/$file" | tr -d ' ')
            [ "$stamp" = 0 ] || fail "$file has a time stamp in its gzip header"
            size=$(gzip -dc "$root/$file" | wc -c)
            case $file in
                usr/share/man/* | */changelog.gz) ;;
                *) [ "$size" -gt 4096 ] || fail "$file is packed at $size bytes" ;;
            esac
            ;;
        usr/share/man/* | */changelog) fail "$file is not packed" ;;
        */copyright) ;;
        *)
            size=$(wc -c <"$root/$file")
            [ "$size" -le 4096 ] || fail "$file is $size bytes and not packed"
            ;;
    esac
done

for page in man1/penwick.1.gz man5/penwick.conf.5.gz; do
    gzip -dc "$root/usr/share/man/$page" | grep -q "penwick $version" ||
        fail "$page does not carry version $version"
done
# The installed changelog is the package's own.
gzip -dc "$root/$doc/changelog.gz" | cmp -s - "$source/debian/changelog" ||
    fail "changelog.gz is not debian/changelog"
gzip -dc "$root/$doc/PENWICK.DOC.gz" | cmp -s - "$source/PENWICK.DOC" ||
    fail "PENWICK.DOC.gz is not the manual"
cmp -s "$root/$doc/copyright" "$source/debian/copyright" || fail "copyright is not debian/copyright"
grep -q "^License: Expat" "$root/$doc/copyright" || fail "copyright names no licence"

for dir in $(cd "$root" && find . -mindepth 1 -type d); do
    mode=$(stat -c %a "$root/$dir")
    [ "$mode" = 755 ] || fail "$dir has mode $mode"
done
exit "$status"

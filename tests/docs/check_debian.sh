#!/bin/sh
# The Debian source package says what the build says: the project's version
# with no Debian revision, a native format, and the one maintainer.
# usage: check_debian.sh SOURCE_DIR VERSION MAINTAINER
set -u
source=$1
version=$2
maintainer=$3
status=0
fail() {
    echo "$*"
    status=1
}
changelog=$source/debian/changelog
field() { dpkg-parsechangelog -l "$changelog" -S "$1"; }

[ "$(field Version)" = "$version" ] ||
    fail "debian/changelog is at $(field Version), the project at $version"
[ "$(field Distribution)" = unstable ] || fail "debian/changelog is for $(field Distribution)"
[ "$(field Maintainer)" = "$maintainer" ] ||
    fail "debian/changelog is signed by $(field Maintainer), not $maintainer"
control=$(sed -n 's/^Maintainer: //p' "$source/debian/control")
[ "$control" = "$maintainer" ] || fail "debian/control's Maintainer is $control, not $maintainer"
[ "$(cat "$source/debian/source/format")" = "3.0 (native)" ] || fail "the source is not native"
exit "$status"

#!/bin/sh
# --version in the GNU form, --help ending with where bugs go, and either of
# them that standard output does not take: said on standard error, status 1.
# usage: check_help_and_version.sh PROGRAM VERSION BUG_ADDRESS
set -u
program=$1
version=$2
address=$3
status=0
fail() {
    echo "$*"
    status=1
}
errors=$(mktemp "${TMPDIR:-/tmp}/penwick-errors-XXXXXX")
trap 'rm -f "$errors"' EXIT

shown=$("$program" --version)
expected="penwick $version
Copyright (C) 2026 the PENWICK authors.
License MIT: <https://spdx.org/licenses/MIT.html>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law."
[ "$shown" = "$expected" ] || fail "--version says:
$shown"
[ "$("$program" -V)" = "$shown" ] || fail "-V and --version differ"
last=$("$program" --help | tail -n 1)
[ "$last" = "Report bugs to: $address" ] || fail "--help ends with: $last"

for option in --help -h --version -V; do
    "$program" "$option" >/dev/full 2>"$errors"
    code=$?
    [ "$code" = 1 ] || fail "$option to a full disk exits $code"
    said=$(cat "$errors")
    [ "$said" = "penwick: write error: No space left on device" ] ||
        fail "$option to a full disk says: $said"
done
exit "$status"

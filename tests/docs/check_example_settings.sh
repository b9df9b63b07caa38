#!/bin/sh
# The example settings file that installs is one the program reads: without
# a profile and with each of its profiles, the alignment page prints.
# usage: check_example_settings.sh PROGRAM EXAMPLE
set -u
program=$1
example=$2
home=$(mktemp -d "${TMPDIR:-/tmp}/penwick-example-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/penwick"
cp "$example" "$home/.config/penwick/penwick.conf"
status=0
profiles=$(sed -n 's/^\[\(.*\)\]$/\1/p' "$example")
[ -n "$profiles" ] || { echo "$example has no profile"; exit 1; }
for form in "" $profiles; do
    printout=$home/printout-${form:-none}
    # The printer is a file here, whatever the profile names.
    if ! env -i HOME="$home" PATH=/usr/bin:/bin "$program" ${form:+--form "$form"} \
        --printer "$printout" --calibrate >"$home/out" 2>&1; then
        echo "the example with '${form:-no profile}' is refused:"
        cat "$home/out"
        status=1
    elif [ ! -s "$printout" ]; then
        echo "the example with '${form:-no profile}' printed nothing"
        status=1
    fi
done
exit "$status"

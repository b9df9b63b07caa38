#!/bin/sh
# The example settings file that installs is one the program reads: without
# a profile and with each of its profiles, the alignment page prints; and
# the cheque that --help shows is the example's, line for line.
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

# --help's cheque: its indented lines from [cheque] to the blank line.
"$program" --help | sed -n '/^  \[cheque\]$/,/^$/s/^  //p' >"$home/help-cheque"
sed -n '/^\[cheque\]$/,/^$/p' "$example" | sed '/^$/d' >"$home/example-cheque"
if [ ! -s "$home/help-cheque" ] || ! cmp -s "$home/help-cheque" "$home/example-cheque"; then
    echo "--help's cheque is not the example's [cheque] profile:"
    diff "$home/help-cheque" "$home/example-cheque"
    status=1
fi
exit "$status"

#!/bin/sh
# Every option that --help lists is in the man page's OPTIONS and in the
# manual's options section, and the other way round. Options of other
# programs quoted elsewhere (lpadmin -p in the examples) do not count.
# usage: check_options_agree.sh PROGRAM MAN_PAGE MANUAL
set -u
program=$1
manpage=$2
manual=$3
status=0

# The options at the start of a list entry: "-p, --printer TARGET" gives -p
# and --printer; the entry's words stop at the first that is no option.
first_options() {
    tr ',=' '  ' | awk '{ for (i = 1; i <= NF && $i ~ /^-/; i++) print $i }'
}

# --help: the lines that start, after blanks, with a dash.
from_help=$("$program" --help | grep -E '^ +-' | first_options | LC_ALL=C sort -u)

# The man page: the tag lines (the line after .TP) of the OPTIONS section,
# before its subsections, with the fonts and quotes taken out.
from_man=$(awk '/^\.SH/ { on = ($0 ~ /^\.SH "?OPTIONS"?$/) } /^\.SS/ { on = 0 }
        on && tag { print; tag = 0 } on && /^\.TP/ { tag = 1 }' "$manpage" |
    sed -e 's/\\-/-/g' -e 's/\\f[A-Z]//g' -e 's/"//g' -e 's/^\.[A-Z]* //' |
    sed 's/ *, */\n/g' | first_options | LC_ALL=C sort -u)

# The manual: the entries of section 9 that start with a dash; an entry's
# options end where two blanks part them from their meaning.
from_manual=$(awk '/^[0-9]+\. / { on = ($0 ~ /^9\. OPTIONS/) } on' "$manual" |
    grep -E '^    -' | sed 's/^    //; s/  .*//; s/, /\n/g' | first_options | LC_ALL=C sort -u)

compare() {
    missing=$(printf '%s\n' "$from_help" | LC_ALL=C comm -23 - "$2")
    extra=$(LC_ALL=C comm -13 "$3" "$2")
    [ -z "$missing" ] || { echo "$1 lacks: $(echo $missing)"; status=1; }
    [ -z "$extra" ] || { echo "$1 has options --help does not list: $(echo $extra)"; status=1; }
}
work=$(mktemp -d "${TMPDIR:-/tmp}/penwick-options-XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '%s\n' "$from_help" >"$work/help"
printf '%s\n' "$from_man" >"$work/man"
printf '%s\n' "$from_manual" >"$work/manual"
[ -n "$from_help" ] || { echo "--help lists no options"; exit 1; }
compare "the man page's OPTIONS" "$work/man" "$work/help"
compare "the manual's section 9" "$work/manual" "$work/help"
exit "$status"

#!/bin/sh
# A man page has the sections its kind needs, in the order man-pages(7)
# gives, and renders without a single groff warning.
# usage: check_man_page.sh MAN_PAGE SECTION...
set -u
page=$1
shift
status=0
# man-pages(7)'s order; a page's own sections (SETTINGS, ...) may go anywhere.
order="NAME|SYNOPSIS|CONFIGURATION|DESCRIPTION|OPTIONS|EXIT STATUS|RETURN VALUE|ERRORS|\
ENVIRONMENT|FILES|ATTRIBUTES|VERSIONS|STANDARDS|NOTES|CAVEATS|BUGS|EXAMPLES|AUTHORS|\
REPORTING BUGS|COPYRIGHT|SEE ALSO"
sections=$(sed -n 's/^\.SH "*\([^"]*\)"*$/\1/p' "$page")
for section in "$@"; do
    printf '%s\n' "$sections" | grep -qx "$section" || {
        echo "$page: no $section section"
        status=1
    }
done
known=$(printf '%s\n' "$sections" | grep -Ex "$order")
sorted=$(printf '%s\n' "$known" | awk -v order="$order" '
    BEGIN { n = split(order, names, "|"); for (i = 1; i <= n; i++) rank[names[i]] = i }
    { print rank[$0] "\t" $0 }' | sort -n | cut -f 2)
if [ "$known" != "$sorted" ]; then
    echo "$page: the sections are not in the order of man-pages(7); they should be:"
    echo "$sorted"
    status=1
fi
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "groff warns about $page:"
    echo "$warnings"
    status=1
fi
exit "$status"

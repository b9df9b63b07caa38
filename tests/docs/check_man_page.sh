#!/bin/sh
# The man page has the sections of a section-1 page and renders without a
# single groff warning.
# usage: check_man_page.sh MAN_PAGE
set -u
page=$1
status=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES \
    "SEE ALSO"; do
    if ! grep -qx "\\.SH \"*$section\"*" "$page"; then
        echo "$page: no $section section"
        status=1
    fi
done
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "groff warns about $page:"
    echo "$warnings"
    status=1
fi
exit "$status"

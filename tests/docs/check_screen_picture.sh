#!/bin/sh
# The README's picture is the form screen the program draws now: drawn
# again from this build, it must come out the same.
# usage: check_screen_picture.sh SOURCE_DIR PROGRAM
set -u
source=$1
program=$2
fresh=$(mktemp "${TMPDIR:-/tmp}/penwick-picture-XXXXXX.svg")
trap 'rm -f "$fresh"' EXIT
python3 "$source/scripts/screen-picture" "$fresh" "$program" >/dev/null || exit 1
if ! cmp -s "$fresh" "$source/doc/form-screen.svg"; then
    echo "doc/form-screen.svg is not the screen the program draws now;"
    echo "run scripts/screen-picture and commit the picture. The difference:"
    diff "$source/doc/form-screen.svg" "$fresh" | head -n 40
    exit 1
fi

#!/bin/sh
# The alignment page's ruler, as the manual and the README show it, is the
# program's own, whole: all 80 columns, not a sample cut short.
# usage: check_ruler_samples.sh PROGRAM MANUAL README
set -u
program=$1
manual=$2
readme=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/penwick-ruler-XXXXXX")
trap 'rm -rf "$work"' EXIT
env -i HOME="$work" PATH=/usr/bin:/bin "$program" --calibrate --printer "$work/page" \
    --form-lines 7 >/dev/null 2>&1 || { echo "penwick --calibrate failed"; exit 1; }
ruler=$(head -n 1 "$work/page" | tr -d '\r')
[ "${#ruler}" = 80 ] || { echo "the program's ruler is ${#ruler} columns: $ruler"; exit 1; }
status=0
for file in "$manual" "$readme"; do
    # Every line that looks like a ruler, its indent taken off.
    samples=$(sed -n 's/^ *\(----+----1.*\)$/\1/p' "$file")
    [ -n "$samples" ] || { echo "$file shows no ruler"; status=1; }
    printf '%s\n' "$samples" | while IFS= read -r sample; do
        [ "$sample" = "$ruler" ] || echo "$file shows the ruler as: $sample"
    done | grep . && status=1
done
exit "$status"

#!/bin/sh
# The include check on a copy of the tree's sources, one include added at a
# time: each line of the table is a file, the line added to it, and whether
# the check must refuse it. The tree's own sources pass first.
# Usage: check_includes_cases.sh CHECKOUT
set -eu
checkout=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir "$tmp/scripts"
cp "$checkout/scripts/check-includes" "$tmp/scripts/"
cp -R "$checkout/src" "$tmp/src"
cd "$tmp"
scripts/check-includes >/dev/null || {
    echo "check-includes refuses the tree as it is"
    exit 1
}

status=0
# file | the line added | refused or passes
cases='
src/typing/field_tab.cpp|#include "config/options.h"|refused
src/typing/field_tab.cpp|#include <config/options.h>|refused
src/platform/printer.cpp|#include "printer/printer_backends.h"|refused
src/platform/printer.cpp|#include <printer/page_layout.h>|refused
src/base/cp437.cpp|#include "../platform/console.h"|refused
src/layout/form_layout.cpp|#include "forms/form_state.h"|refused
src/keys/key_decoder.cpp|#include <curses.h>|refused
src/forms/copy_file.cpp|#include <cups/cups.h>|refused
src/terminal/terminal.cpp|#include "config/options.h"|refused
src/printer/backends/printer_file.cpp|#include "printer/cups/cups_library.h"|passes
src/printer/cups/printer_cups.cpp|#include <platform/printer.h>|passes
src/forms/copy_file.cpp|#include "typing/line_editor.h"|passes
src/amount/amount_entry.cpp|#include "forms/form_state.h"|passes
src/base/cp437.cpp|#include <sys/stat.h>|passes
src/main.cpp|#include "keys/key_decoder.h"|passes
'
IFS='
'
for row in $cases; do
    file=${row%%|*}
    rest=${row#*|}
    line=${rest%|*}
    want=${rest##*|}
    cp "$file" "$tmp/saved"
    printf '%s\n' "$line" >>"$file"
    if scripts/check-includes >/dev/null 2>&1; then got=passes; else got=refused; fi
    cp "$tmp/saved" "$file"
    if [ "$got" != "$want" ]; then
        echo "$file with '$line': $got, but it should be $want"
        status=1
    fi
done

# A folder of src/ that is no room of the table is refused too.
mkdir src/extra
printf '#include "base/byte_text.h"\n' >src/extra/extra.cpp
if scripts/check-includes >/dev/null 2>&1; then
    echo "a source in src/extra, no room of the table, passes"
    status=1
fi
exit $status

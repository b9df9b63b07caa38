#!/bin/sh
# The user's manual reads on the Linux console and prints on the printer
# itself: plain printable ASCII, at most 80 columns. It and the man page
# explain every run-time error number the program can end with, and the
# manual every place a failure message can name.
# usage: check_manual.sh MANUAL FAILURE_HEADER MAN_PAGE
set -u
manual=$1
header=$2
manpage=$3
status=0

# Anything but blank to tilde: tabs, carriage returns, UTF-8 bytes.
if LC_ALL=C grep -n '[^ -~]' "$manual"; then
    echo "$manual: the lines above hold characters that are not plain ASCII"
    status=1
fi
wide=$(LC_ALL=C awk 'length($0) > 80 { print FNR ": " length($0) " columns" }' "$manual")
if [ -n "$wide" ]; then
    echo "$manual: lines longer than 80 columns:"
    echo "$wide"
    status=1
fi

# Every error number of the program (150 is only the base of device faults).
numbers=$(sed -n 's/^constexpr int kError[A-Za-z]* = \([0-9]*\);.*/\1/p' "$header" | grep -vx 150)
[ -n "$numbers" ] || { echo "$header: no error numbers found"; exit 1; }
for n in $numbers; do
    padded=$(printf '%03d' "$n")
    if ! grep -q "^$padded [A-Z]" "$manual"; then
        echo "$manual: error $padded has no entry of its own"
        status=1
    fi
    if ! grep -qx "\\.B $n" "$manpage"; then
        echo "$manpage: error $n is missing from EXIT STATUS"
        status=1
    fi
done

# Every place a failure is reported at, as the message shows it.
sites=$(sed -n 's/^constexpr FailureSite kSite[A-Za-z]*{0x\([0-9A-Fa-f]*\), 0x\([0-9A-Fa-f]*\)}.*/\1:\2/p' \
    "$header" | tr 'a-f' 'A-F')
[ -n "$sites" ] || { echo "$header: no failure sites found"; exit 1; }
for site in $sites; do
    if ! grep -q "^ *$site " "$manual"; then
        echo "$manual: the place $site is not explained"
        status=1
    fi
done
exit "$status"

#!/bin/sh
# Tab completion in bash with bash-completion and the program's completion
# loaded: the options from --help, the profiles of every settings file, the
# papers --media knows, the queues lpstat lists, and a silent scheduler that
# cannot hold up the Tab key for more than its second.
# usage: check_completion.sh COMPLETION PROGRAM
set -u
completion=$1
program=$2
library=/usr/share/bash-completion/bash_completion
[ -r "$library" ] || { echo "$library is missing: install bash-completion"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/penwick-completion-XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

# The settings: two system folders and the user's, with a byte-order mark,
# CR LF, blanks, comments and a FIFO where a file would be.
mkdir -p "$work/home/.config/penwick" "$work/first/penwick" "$work/second/penwick" \
    "$work/fifo/penwick" "$work/bin" "$work/silent-bin"
printf '\357\273\277[bom]\nprinter = x\n[ office ]\r\n# [comment]\n; [also]\n[two words]\n' \
    >"$work/home/.config/penwick/penwick.conf"
# A name that would run a command if it were expanded.
printf '[shared]\n[office]\n[$(touch %s)]\n' "$work/ran" >"$work/first/penwick/penwick.conf"
printf '[second]\n' >"$work/second/penwick/penwick.conf"
mkfifo "$work/fifo/penwick/penwick.conf"
ln -s "$(command -v "$program" || echo "$program")" "$work/bin/penwick"
printf '#!/bin/sh\necho laser\necho impact\necho "\\$(touch %s)"\n' "$work/ran" >"$work/bin/lpstat"
# A scheduler that never answers.
printf '#!/bin/sh\nexec sleep 30\n' >"$work/silent-bin/lpstat"
chmod +x "$work/bin/lpstat" "$work/silent-bin/lpstat"

# Completes the line as readline would split it and prints the candidates,
# sorted, joined by |.
cat >"$work/complete.bash" <<'EOF'
. "$LIBRARY"
. "$COMPLETION"
compopt() { :; } # only a running completion may set its options
line=$1
COMP_LINE=$line
COMP_POINT=${#line}
split=$(printf '%s' "$line" | sed 's/\([:=]\)/ \1 /g')
read -ra COMP_WORDS <<<"$split"
[[ $line == *[\ :=] ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
_penwick penwick "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
if [[ ${COMPREPLY[*]} ]]; then
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|'
fi
EOF

complete_line() { # PATH LINE
    env -i HOME="$work/home" PATH="$1:/usr/bin:/bin" \
        XDG_CONFIG_DIRS="$work/first:$work/fifo:$work/second" \
        LIBRARY="$library" COMPLETION="$completion" \
        timeout 5 bash --norc --noprofile "$work/complete.bash" "$2" 2>&1
}

# line | expected candidates
while IFS='|' read -r line expected; do
    got=$(complete_line "$work/bin" "$line")
    [ "$got" = "$expected" ] || {
        echo "'$line' completes to '$got', not '$expected'"
        status=1
    }
done <<'EOF'
penwick --fo|--form|--form-lines
penwick --ver|--version
penwick --form s|second|shared
penwick --form t|two\ words
penwick --form o|office
penwick --form=s|second|shared
penwick --media A|A3|A4|A5
penwick --media=Le|Legal|Letter
penwick -p cups:l|laser
penwick -p cups:i|impact
penwick --printer=cups:l|laser
penwick -p cu|cups:
penwick -p so|socket://
EOF

# Every profile and queue, the one named like a command substitution
# quoted and not run.
got=$(complete_line "$work/bin" "penwick --form ")
case $got in
    *'\$\(touch\ '*) ;;
    *) echo "'penwick --form ' does not offer the quoted odd name: $got"; status=1 ;;
esac
got=$(complete_line "$work/bin" "penwick -p cups:")
case $got in
    '\$\(touch\ '*'|impact|laser') ;;
    *) echo "'penwick -p cups:' offers: $got"; status=1 ;;
esac
if [ -e "$work/ran" ]; then
    echo "a name from a settings file or the scheduler was run as a command"
    status=1
fi

# No lpstat at all, and one that never answers: no queues, no error, and
# the Tab key back within the bound.
for bin in /nonexistent "$work/silent-bin"; do
    got=$(complete_line "$bin" "penwick -p cups:")
    code=$?
    [ "$code" = 0 ] || {
        echo "with $bin, 'penwick -p cups:' did not come back (status $code)"
        status=1
    }
    [ -z "$got" ] || {
        echo "with $bin, 'penwick -p cups:' completes to '$got'"
        status=1
    }
done

# The papers offered are the ones the program knows.
known=$("$program" --page -p cups:x --media none 2>&1 | sed -n 's/.*(\(.*\) with .*/\1/p' |
    sed 's/, / /g; s/ or / /g; s/Custom\.[^ ]*/Custom./' | tr ' ' '\n' | LC_ALL=C sort | paste -sd '|')
offered=$(complete_line "$work/bin" "penwick --media ")
[ "$known" = "$offered" ] || {
    echo "--media completes to '$offered'; the program knows '$known'"
    status=1
}
exit "$status"

#!/bin/sh
# The source checks in a release tree: the tree of git archive, with no
# .git. The format, include and tidy checks each take every source of that
# tree (the same files git tracks), pass on it as it is, and still fail on a
# fault. clang-tidy itself is stood in for by a recorder of the files it is
# given: its findings are clang_tidy_clean's business.
# Usage: check_release_tree.sh CHECKOUT
set -eu
checkout=$1
cd "$checkout"
if [ ! -e .git ] || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "not a git checkout: this tree is a release tree already"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
# The tracked files as they are now, committed or not.
tree=$(git stash create 2>/dev/null || true)
tree=${tree:-HEAD}
release=$tmp/release
mkdir "$release"
git archive "$tree" | tar -x -C "$release"
git ls-tree -r --name-only "$tree" | grep -E '\.(cpp|h)$' | LC_ALL=C sort >"$tmp/tracked"
grep -E '^(src|tests/support)/.*\.cpp$|^tests/support/.*\.h$' "$tmp/tracked" >"$tmp/tracked-src" || true

fail() {
    echo "release tree: $*"
    exit 1
}

cd "$release"
[ ! -e .git ] || fail "git archive left a .git behind"
scripts/list-sources . >"$tmp/listed"
diff "$tmp/tracked" "$tmp/listed" || fail "the sources listed differ from the tracked ones"

scripts/check-format || fail "check-format fails on the clean tree"
scripts/check-includes || fail "check-includes fails on the clean tree"

# check-tidy hands clang-tidy every source of the program and the tests' support.
mkdir -p "$tmp/bin" build
printf '[]\n' >build/compile_commands.json
cat >"$tmp/bin/clang-tidy" <<RECORDER
#!/bin/sh
for arg in "\$@"; do
    case \$arg in -*|build) ;; *) echo "\$arg" >>"$tmp/tidied" ;; esac
done
RECORDER
chmod +x "$tmp/bin/clang-tidy"
PATH="$tmp/bin:$PATH" scripts/check-tidy build || fail "check-tidy fails on the clean tree"
LC_ALL=C sort "$tmp/tidied" | diff "$tmp/tracked-src" - || fail "check-tidy missed or added files"
rm -rf build

# A fault in one source is still seen.
victim=src/base/cp437.cpp
cp "$victim" "$tmp/victim"
printf 'int   misformatted ;\n' >>"$victim"
if scripts/check-format >/dev/null 2>&1; then fail "check-format passes a misformatted $victim"; fi
cp "$tmp/victim" "$victim"
printf '#include "terminal/terminal.h"\n' >>"$victim"
if scripts/check-includes >/dev/null 2>&1; then fail "check-includes passes an include against the arrows"; fi
cp "$tmp/victim" "$victim"
echo "release tree: every check takes the tree's sources and sees a fault"

#!/usr/bin/env bash
# The L option as a compiler sees it: g++ reports an error in the user's
# code at its line in the .sqc, and an error inside a statement's generated
# calls at the statement's first line, with S's blocks too; without L it
# names the generated file.  Two CONNECTs in one block: without S g++ points
# at the second and vprep warns there; with S the program compiles.
#   line_directives.sh VPREP VSCHEMA SCHEMA.sql WORK_DIR RUNTIME_INCLUDE_DIR...
set -euo pipefail
vprep=$1 vschema=$2 schema=$3 work=$4
shift 4
includes=()
for dir in "$@"; do includes+=("-I$dir"); done
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export VANTOR_DB_PATH=$work LC_ALL=C
"$vschema" --create "$schema" SAMPLE >/dev/null
cat >prog.sqc <<'SQC'
#include <cstdio>
EXEC SQL INCLUDE SQLCA;
EXEC SQL BEGIN DECLARE SECTION;
char name[21];
EXEC SQL END DECLARE SECTION;
#define sqlacall(...) no_such_call()
int main() {
    EXEC SQL SELECT name INTO :name
        FROM staff WHERE id = 1;
    int b = no_such_name;
    return b;
}
SQC
compile() { "${CXX:-g++}" -std=c++17 -fsyntax-only "${includes[@]}" PROG.CPP 2>&1 || true; }
fail() { echo "$1"; echo "--- g++ said:"; echo "$2"; exit 1; }

# With S too: the braces around the statement's calls map to its line.
for options in "/L" "/L /S"; do
    "$vprep" prog.sqc SAMPLE $options >vprep.out
    errors=$(compile)
    grep -q "^prog.sqc:10:[0-9]*: error: .*no_such_name" <<<"$errors" || fail "$options: no error at prog.sqc:10" "$errors"
    grep -q "^prog.sqc:8:[0-9]*: note: in expansion of macro" <<<"$errors" ||
        fail "$options: the generated call not at prog.sqc:8" "$errors"
    if grep -q "PROG.CPP:[0-9]" <<<"$errors"; then fail "$options: an error names the generated file" "$errors"; fi
done

"$vprep" prog.sqc SAMPLE >vprep.out
errors=$(compile)
grep -q "^PROG.CPP:[0-9]*:[0-9]*: error: .*no_such_name" <<<"$errors" || fail "without L, no error in PROG.CPP" "$errors"
# Two CONNECT statements in one block declare dbname twice: with L, g++
# names the second CONNECT's line, so the user sees which to put in a block
# of its own.
cat >two.sqc <<'SQC'
EXEC SQL INCLUDE SQLCA;
int main() {
    EXEC SQL CONNECT TO sample AS first;
    EXEC SQL CONNECT TO sample AS second;
    return 0;
}
SQC
"$vprep" two.sqc SAMPLE /L >vprep.out 2>vprep.err
errors=$("${CXX:-g++}" -std=c++17 -fsyntax-only "${includes[@]}" TWO.CPP 2>&1 || true)
grep -q "^two.sqc:4:[0-9]*: error: .*dbname" <<<"$errors" || fail "the second dbname not at two.sqc:4" "$errors"
# vprep warns there, naming /S, with which the same program compiles.
grep -q "^two.sqc:4: warning: a second CONNECT in this C++ block" vprep.err || fail "no warning at two.sqc:4" "$(cat vprep.err)"
"$vprep" two.sqc SAMPLE /L /S >vprep.out 2>vprep.err
errors=$("${CXX:-g++}" -std=c++17 -fsyntax-only "${includes[@]}" TWO.CPP 2>&1) || fail "with /S, TWO.CPP does not compile" "$errors"
echo "errors reported at the source's lines"

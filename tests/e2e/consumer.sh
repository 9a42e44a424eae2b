#!/usr/bin/env bash
# A project built against an installed Vantor through find_package (the
# project in consumer/, copied to a source tree of its own): its SQL INCLUDE
# of a file beside the .sqc works, and so does its #include of a C++ header
# there, every file vprep writes (the bind file STAFF.BND too) lands in the
# build tree and none in the source tree, a clean precompilation prints
# nothing while one with a warning shows it and its summary line, the generated files map back to
# the sources with #line unless NO_LINE_DIRECTIVES and give each statement's
# code a block of its own unless NO_STATEMENT_BLOCKS, the installed program
# runs without LD_LIBRARY_PATH, an edit of the included file runs the step
# again (and nothing else does), and a rejected statement fails the build
# with its diagnostic, shown once, and leaves no generated file behind.
#   consumer.sh VANTOR_BUILD_DIR PROJECT_DIR SAMPLE.sql WORK_DIR [cmake arguments...]
set -euo pipefail
vantor_build=$1 project=$2 sample=$3 work=$4
shift 4
cmake=${CMAKE:-cmake}
fail() { echo "consumer: $*" >&2; [ -f "$work/build.log" ] && cat "$work/build.log" >&2; exit 1; }
unset LD_LIBRARY_PATH

rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$vantor_build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
cp -r "$project" "$work/src"
cp "$sample" "$work/src/sample.sql"
source_tree() { (cd "$work/src" && find . -printf '%p %s %T@\n' | sort); }
pristine=$(source_tree)

"$cmake" -S "$work/src" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_INSTALL_PREFIX="$work/app" "$@" \
  >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
build() { "$cmake" --build "$work/build" "$@" >"$work/build.log" 2>&1; }
build || fail "the project did not build"
[ "$(source_tree)" = "$pristine" ] || fail "the build wrote into the source tree"
staff=$work/build/vprep-staff
[ -f "$staff/STAFF.HPP" ] || fail "no STAFF.HPP in the build tree"
[ -f "$staff/STAFF.BND" ] || fail "no STAFF.BND in the build tree"
# The step of staff is clean and silent; staff_plain's warns once.
[ "$(grep -c '^vprep: ' "$work/build.log")" = 2 ] || fail "vprep printed more than one warning and its summary"
grep -q '^vprep: warning: the option "/F=XYZ" selects nothing' "$work/build.log" || fail "the warning was not shown"
grep -q "^vprep: $work/src/staff.sqc: 0 errors, 1 warning; access program created$" "$work/build.log" ||
  fail "the summary of the run that warned was not shown"
grep -q "^#line 1 \"$work/src/staff.sqh\"$" "$staff/STAFF.HPP" || fail "STAFF.HPP does not map to staff.sqh"
grep -q "^#line 1 \"$work/src/staff.sqc\"$" "$staff/STAFF.CPP" || fail "STAFF.CPP does not map to staff.sqc"
if grep -q '^#line' "$work/build/vprep-staff_plain/STAFF.CPP"; then fail "NO_LINE_DIRECTIVES wrote #line"; fi
# The echo's last line of a statement in a block ends in "{".
grep -q '^ {$' "$staff/STAFF.CPP" || fail "STAFF.CPP has no block for a statement"
if grep -q '^ {$' "$work/build/vprep-staff_plain/STAFF.CPP"; then fail "NO_STATEMENT_BLOCKS wrote blocks"; fi

"$cmake" --install "$work/build" >"$work/app-install.log" || { cat "$work/app-install.log"; exit 1; }
output=$(cd "$work" && VANTOR_DB_PATH="$work/build/database/staff" "$work/app/bin/staff") ||
  fail "the installed program failed: $output"
[ "$output" = "3 Cy" ] || fail "the installed program printed: $output"

# PostgreSQL is reached by the installed vprep (which carries the backend
# and loads libpq) and by the installed program's run-time (through the
# plug-in, found beside the installed libraries): a server that is not
# there is then a connection failure (-30081), not a missing library.
if [ -f "$work/prefix/${VANTOR_LIBDIR:-lib}/libvantor_postgres.so" ]; then
  nowhere="postgresql:///x?host=$work/no-server"
  said=$(cd "$work" && VANTOR_DB_PGX=$nowhere "$work/prefix/bin/vprep" "$work/src/staff.sqc" PGX 2>&1 || true)
  case $said in *SQL30081N*) ;; *) fail "the installed vprep did not reach PostgreSQL: $said" ;; esac
  said=$(cd "$work" && VANTOR_DB_SAMPLE=$nowhere "$work/app/bin/staff" 2>&1 || true)
  [ "$said" = "connect: -30081" ] || fail "the installed program did not reach the PostgreSQL plug-in: $said"
fi

build || fail "a second build failed"
if grep -q "Precompiling" "$work/build.log"; then fail "an unchanged tree was precompiled again"; fi
sleep 1  # a later time stamp than the outputs' for make to see
echo "// edited" >>"$work/src/staff.sqh"
build || fail "the build after an edit failed"
[ "$(grep -c "Precompiling staff.sqc" "$work/build.log")" = 2 ] || fail "an edit of the include did not precompile again"

echo "EXEC SQL SELECT nosuch INTO :id FROM staff;" >>"$work/src/staff.sqh"
if build --target staff; then fail "a rejected statement did not fail the build"; fi
[ "$(grep -c "no such column: nosuch" "$work/build.log")" = 1 ] || fail "the diagnostic is not shown once"
[ ! -e "$staff/STAFF.CPP" ] || fail "the failed step left STAFF.CPP"
sed -i '$d' "$work/src/staff.sqh"
build || fail "the build after the repair failed"

# A DATABASE the step's folder does not hold: the failure names the path
# looked at and what the call needs.
"$cmake" -S "$work/src" -B "$work/build" -DCONSUMER_MISSING_DATABASE=ON >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
if env -u VANTOR_DB_PATH -u VANTOR_DB_NOWHERE "$cmake" --build "$work/build" --target staff_nowhere \
  >"$work/build.log" 2>&1; then fail "a missing database did not fail the build"; fi
grep -q "there is no database at $work/build/vprep-staff_nowhere/nowhere.db; " "$work/build.log" ||
  fail "the missing database's absolute path was not given"
grep -q "vantor_precompile runs vprep in $work/build/vprep-staff_nowhere: give the call DATABASE_PATH" "$work/build.log" ||
  fail "the step did not say what the call needs"
echo "consumer: passed"

#!/usr/bin/env bash
# The hermetic workflow from end to end: installs Vantor from the build
# tree, builds the project in hermetic/ with no database anywhere, binds it
# with vbind to a fresh database and runs it, drops a column and expects
# `vbind --check` to name the package and the section that broke; then the
# same through the project's install step; then an edit that moves the
# program's lines and a rebuild, after which the program still runs against
# the package bound before (the token follows the package's content, not
# the precompilation).  With VANTOR_TEST_PG_URI set,
# the bind, run and check are repeated on a fresh PostgreSQL database.
#
#   hermetic.sh VANTOR_BUILD_DIR PROJECT_DIR WORK_DIR [cmake arguments...]
set -euo pipefail
vantor_build=$1 project=$2 work=$3
shift 3
cmake=${CMAKE:-cmake}

rm -rf "$work"
mkdir -p "$work/databases"
# A copy of the project, which the rebuild below edits.
cp -R "$project" "$work/project"
project=$work/project
prefix=$work/prefix
fail() { echo "hermetic: $*" >&2; exit 1; }

"$cmake" --install "$vantor_build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }

# No alias may lead anywhere while the project builds.
for variable in $(env | sed -n 's/^\(VANTOR_DB_[A-Za-z0-9_]*\)=.*/\1/p'); do unset "$variable"; done
export VANTOR_DB_PATH=$work/databases
"$cmake" -S "$project" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_PREFIX="$work/app" "$@" \
  >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
[ -z "$(ls -A "$work/databases")" ] || fail "the build made a database: $(ls "$work/databases")"
bind_file=$work/build/vprep-hire/HIRE.BND
[ -f "$bind_file" ] || fail "no bind file $bind_file"
export PATH=$prefix/bin:$PATH

# Binds and runs against the database $VANTOR_DB_PAYROLL (or payroll.db in
# VANTOR_DB_PATH), then breaks it and checks.
bind_run_check() {
  vschema --create "$project/schema.sql" payroll
  vbind "$bind_file" payroll
  local output
  output=$("$work/build/hire") || fail "hire failed: $output"
  [ "$output" = "7 Ada 1500" ] || fail "hire printed: $output"

  vbind --check payroll HIRE
  vschema "$project/drop_name.sql" payroll
  local status=0
  output=$(vbind --check payroll) || status=$?
  echo "$output"
  [ "$status" = 1 ] || fail "vbind --check gave $status after the column was dropped"
  # The INSERT (section 1) and the cursor (section 3) name the column.
  grep -q '^HIRE section 1, line 19: -206 42703 ' <<<"$output" || fail "section 1 not named"
  grep -q '^HIRE section 3, line 23: -206 42703 ' <<<"$output" || fail "section 3 not named"
  grep -q '^HIRE: 2 of 3 sections fail$' <<<"$output" || fail "no package summary"
}

echo "== SQLite"
bind_run_check

echo "== install step"
export VANTOR_DB_PATH=$work/installed
mkdir -p "$VANTOR_DB_PATH"
vschema --create "$project/schema.sql" payroll
"$cmake" --install "$work/build" >"$work/app-install.log" || { cat "$work/app-install.log"; exit 1; }
[ -f "$work/app/share/vantor/HIRE.BND" ] || fail "the bind file was not installed"
# The package the install bound is the one the built program runs with.
output=$("$work/build/hire") || fail "hire failed after the install step: $output"
[ "$output" = "7 Ada 1500" ] || fail "hire printed after the install step: $output"

if [ -n "${VANTOR_TEST_PG_URI:-}" ]; then
  echo "== PostgreSQL"
  database=vantor_hermetic_$$
  export VANTOR_DB_PAYROLL
  VANTOR_DB_PAYROLL=$(sed -E "s#^(postgres(ql)?://[^/?]*)/?[^?]*#\1/$database#" <<<"$VANTOR_TEST_PG_URI")
  psql=$(command -v psql || ls /usr/lib/postgresql/*/bin/psql 2>/dev/null | tail -1 || true)
  if [ -n "$psql" ]; then
    trap '"$psql" -X -q "$VANTOR_TEST_PG_URI" -c "DROP DATABASE IF EXISTS $database WITH (FORCE)" >/dev/null 2>&1 || true' EXIT
  fi
  bind_run_check
fi
echo "== a rebuild that moves lines only"
# Against the database the install step bound.
unset VANTOR_DB_PAYROLL
export VANTOR_DB_PATH=$work/installed
{ printf '// a comment that moves every line\n'; cat "$project/hire.sqc"; } >"$work/hire.sqc.new"
mv "$work/hire.sqc.new" "$project/hire.sqc"
"$cmake" --build "$work/build" >"$work/rebuild.log" 2>&1 || { cat "$work/rebuild.log"; exit 1; }
echo "DELETE FROM staff;" >"$work/reset.sql"
vschema "$work/reset.sql" payroll
output=$("$work/build/hire") || fail "hire failed after a rebuild that moved its lines: $output"
[ "$output" = "7 Ada 1500" ] || fail "hire printed after the rebuild: $output"
echo "hermetic: passed"

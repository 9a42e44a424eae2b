#!/usr/bin/env bash
# A program built the way the README shows without CMake: Vantor installed
# into a fresh prefix, the generated file of the report example compiled and
# linked with `pkg-config --cflags --libs vantor-runtime`, and run against a
# copy of the database it was precompiled against, with no LD_LIBRARY_PATH:
# the .pc's RPATH finds the run-time library.
#   pkg_config.sh VANTOR_BUILD_DIR GENERATED.CPP DATABASE_DIR WORK_DIR
set -euo pipefail
build=$1 generated=$2 databases=$3 work=$4
cmake=${CMAKE:-cmake}
unset LD_LIBRARY_PATH
rm -rf "$work"
mkdir -p "$work/run"
"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$(find "$work/prefix" -name vantor-runtime.pc | head -1)")
# shellcheck disable=SC2046
"${CXX:-g++}" -std=c++17 -Wall -Werror ${CXXFLAGS:-} "$generated" $(pkg-config --cflags --libs vantor-runtime) \
  ${LDFLAGS:-} -o "$work/report"
cp "$databases/sample.db" "$work/run/"
output=$(cd "$work/run" && VANTOR_DB_PATH=. "$work/report")
expected="10 Engineering
  Ada                     7200.00
  Edsger                  not set
  Grace                   6900.00
20 Sales
  Barbara                 5100.00
  Ken                     4800.00
30 Accounts
  Frances                 5600.00"
[ "$output" = "$expected" ] || { echo "the report printed:"; echo "$output"; exit 1; }
echo "built with pkg-config and ran"

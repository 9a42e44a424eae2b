# The build step behind vantor_precompile: runs vprep in its own folder on
# the source where it lies, shows what vprep said only when it reported an
# error or a warning (a clean run is as silent as a compiler's), and fails,
# removing the step's outputs, when vprep fails or the access program was
# not created.  Run with cmake -P.
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(name "${SOURCE}" NAME)
get_filename_component(base "${SOURCE}" NAME_WE)
set(monitor "${WORK}/${base}.pre")
set(outputs "${GENERATED}" "${DEPFILE}")
if(BIND_FILE)
  list(APPEND outputs "${BIND_FILE}")
endif()
file(REMOVE "${monitor}" ${outputs})

set(environment "")
if(DATABASE_PATH)
  set(environment "${CMAKE_COMMAND}" -E env "VANTOR_DB_PATH=${DATABASE_PATH}")
endif()

if(SCHEMA)
  # The alias is pinned to the scratch file: VANTOR_DB_<ALIAS> wins over
  # anything else, so an alias the environment sends to a real database
  # never gets the schema (nor the package) of a build.
  string(TOLOWER "${DATABASE}" file)
  string(TOUPPER "${DATABASE}" alias)
  set(scratch "${DATABASE_PATH}/${file}.db")
  file(MAKE_DIRECTORY "${DATABASE_PATH}")
  file(REMOVE "${scratch}")
  set(environment "${CMAKE_COMMAND}" -E env "VANTOR_DB_PATH=${DATABASE_PATH}" "VANTOR_DB_${alias}=${scratch}")
  execute_process(
    COMMAND ${environment} "${VSCHEMA}" --create "${SCHEMA}" "${DATABASE}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "vschema ${SCHEMA} ${DATABASE}: the database was not made\n${output}")
  endif()
endif()

# Both of vprep's streams are kept.  Standard error holds its diagnostics
# (FILE:LINE: error: ...) and the summary line: a clean run says only that
# line, which the build does not show; anything else reaches the build's
# output once, as a compiler's diagnostics would.  Standard output holds
# the fixed messages, each of which standard error says again in full, so
# they are shown only when standard error is silent.
execute_process(
  COMMAND ${environment} "${VPREP}" "${SOURCE}" "${DATABASE}" ${OPTIONS}
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE fixed_messages
  ERROR_VARIABLE output)
string(STRIP "${output}" output)
if(NOT output)
  string(STRIP "${fixed_messages}" output)
endif()
if(output MATCHES "not found: there is no database at" AND NOT DATABASE_PATH)
  string(TOUPPER "${DATABASE}" alias)
  string(TOLOWER "${DATABASE}" file)
  string(APPEND output "\nvantor_precompile runs vprep in ${WORK}: give the call DATABASE_PATH <folder> "
         "(the folder of ${file}.db), or set VANTOR_DB_${alias} or VANTOR_DB_PATH where the build runs")
endif()

set(report "")
if(EXISTS "${monitor}")
  file(READ "${monitor}" report)
endif()
set(failure "")
if(NOT status EQUAL 0)
  set(failure "vprep failed (exit status ${status})")
elseif(NOT report MATCHES "access program created" OR report MATCHES "ACCESS PROGRAM NOT CREATED")
  # A vprep that reports a failure only in its monitor file: its error
  # reports are shown from there.
  set(failure "the access program was not created")
  string(REGEX MATCHALL "Precompiler Error: [^\n]*\n([^V\n][^\n]*\n)*" errors "${report}")
  string(REPLACE ";" "" errors "${errors}")
  string(APPEND output "${errors}\n")
elseif(BIND_FILE AND (NOT EXISTS "${BIND_FILE}" OR NOT report MATCHES "bind program created"))
  set(failure "the bind file was not written")
elseif(NOT EXISTS "${GENERATED}")
  set(failure "no ${GENERATED} was written")
endif()
if(failure)
  file(REMOVE ${outputs})
  if(output)
    # As it is: a message of another mode would reflow and indent it.
    message(NOTICE "${output}")
  endif()
  message(FATAL_ERROR "vprep ${name} ${DATABASE}: ${failure}; see ${monitor}")
endif()
if(NOT output MATCHES "^vprep: [^\n]*: 0 errors, 0 warnings; access program created$")
  # Warnings (or a word of the services) on a run that succeeded.
  message(NOTICE "${output}")
endif()

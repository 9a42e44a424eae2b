# The build step behind vantor_precompile: runs vprep in its own folder and
# fails when the access program was not created.  Run with cmake -P.
file(MAKE_DIRECTORY "${WORK}")
foreach(file IN LISTS FILES)
  file(COPY "${file}" DESTINATION "${WORK}")
endforeach()
get_filename_component(base "${SOURCE_NAME}" NAME_WE)
set(monitor "${WORK}/${base}.pre")
file(REMOVE "${monitor}" "${GENERATED}")
if(BIND_FILE)
  file(REMOVE "${BIND_FILE}")
endif()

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
execute_process(
  COMMAND ${environment} "${VPREP}" "${SOURCE_NAME}" "${DATABASE}" ${OPTIONS}
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)

set(report "")
if(EXISTS "${monitor}")
  file(READ "${monitor}" report)
endif()
if(NOT status EQUAL 0 OR NOT report MATCHES "access program created" OR report MATCHES "ACCESS PROGRAM NOT CREATED")
  file(REMOVE "${GENERATED}")
  message(FATAL_ERROR "vprep ${SOURCE_NAME} ${DATABASE}: the access program was not created\n${output}${report}")
endif()
if(BIND_FILE AND (NOT EXISTS "${BIND_FILE}" OR NOT report MATCHES "bind program created"))
  file(REMOVE "${GENERATED}")
  message(FATAL_ERROR "vprep ${SOURCE_NAME} ${DATABASE}: the bind file was not written\n${output}${report}")
endif()
if(NOT EXISTS "${GENERATED}")
  message(FATAL_ERROR "vprep ${SOURCE_NAME} ${DATABASE}: no ${GENERATED} was written\n${output}${report}")
endif()

# vantor_precompile(<target> SOURCE <prog.sqc> {DATABASE <alias> | SCHEMA <script.sql>}
#                   [OPTIONS <vprep options>...] [INCLUDES <files>...]
#                   [DATABASE <alias>] [DATABASE_PATH <folder>] [SCHEMA <script.sql>]
#                   [BIND_FILE <variable>] [DEPENDS <files or targets>...])
#
# Precompiles an embedded-SQL source as a build step and adds the generated
# C++ file to <target>, which is linked with the run-time library.  vprep
# runs in a folder of its own under the build tree (it writes its files next
# to the source it reads), on a copy of the source and of the INCLUDES its
# SQL INCLUDE statements name.  DATABASE_PATH sets VANTOR_DB_PATH for the
# run, so that the alias resolves to <folder>/<alias>.db.  With SCHEMA that
# database is made anew from the script (by vschema) before every
# precompilation, so the build checks against a known schema and the
# package lands in a database of the build's own; give each program its own
# folder, so that the precompilations of a parallel build never wait on one
# another's locks.  SCHEMA without DATABASE_PATH needs no database at all:
# the scratch database lives in the program's own work folder, and
# DATABASE (SCRATCH when left out) only names it.  Either way the alias is
# pinned to the scratch file for the run (VANTOR_DB_<ALIAS>), so a schema
# never lands in a database the environment names.  When the monitor
# file says the access program was not created, the build fails and shows
# the monitor file with its error reports.
#
# BIND_FILE (implied by SCHEMA) has vprep write the bind file <PROG>.BND in
# the work folder and sets <variable> to its path; the build fails when it
# is not written.  Binding it to the real database is then one vbind call,
# or an install step (vantor_install_bind, VantorBind.cmake).
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/VantorBind.cmake")

function(vantor_precompile target)
  set(step "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VantorPrecompileStep.cmake")
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE;DATABASE;DATABASE_PATH;SCHEMA;BIND_FILE"
                        "OPTIONS;INCLUDES;DEPENDS")
  if(NOT arg_SOURCE OR NOT (arg_DATABASE OR arg_SCHEMA))
    message(FATAL_ERROR "vantor_precompile(${target}): SOURCE and DATABASE (or SCHEMA) are required")
  endif()
  if(NOT arg_DATABASE)
    set(arg_DATABASE SCRATCH)
  endif()
  get_filename_component(source "${arg_SOURCE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(base "${source}" NAME_WE)
  get_filename_component(name "${source}" NAME)
  string(TOUPPER "${base}" upper)
  set(work "${CMAKE_CURRENT_BINARY_DIR}/vprep-${target}")
  set(generated "${work}/${upper}.CPP")

  set(includes "")
  foreach(file IN LISTS arg_INCLUDES)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND includes "${file}")
  endforeach()

  # In the project's own tree the targets have their plain names; an
  # installed package gives the imported ones.
  if(TARGET vprep)
    set(vprep_target vprep)
  else()
    set(vprep_target Vantor::vprep)
  endif()
  set(schema_arguments "")
  set(schema_depends "")
  if(arg_SCHEMA)
    if(NOT arg_DATABASE_PATH)
      set(arg_DATABASE_PATH "${work}/scratch")
    endif()
    get_filename_component(schema "${arg_SCHEMA}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(TARGET vschema)
      set(vschema_target vschema)
    else()
      set(vschema_target Vantor::vschema)
    endif()
    set(schema_arguments "-DSCHEMA=${schema}" "-DVSCHEMA=$<TARGET_FILE:${vschema_target}>")
    set(schema_depends "${schema}" ${vschema_target})
  endif()
  set(bind_file "")
  if(arg_SCHEMA OR arg_BIND_FILE)
    # vprep upper-cases the B option's name, and the last B option wins.
    set(bind_file "${work}/${upper}.BND")
    list(APPEND arg_OPTIONS "/B=${upper}.BND")
    if(arg_BIND_FILE)
      set(${arg_BIND_FILE} "${bind_file}" PARENT_SCOPE)
    endif()
  endif()
  if(TARGET vantor_runtime)
    set(runtime_target vantor_runtime)
  else()
    set(runtime_target Vantor::runtime)
  endif()

  # Lists travel to the step as one argument each; $<SEMICOLON> keeps their
  # separators plain, so that the step sees one element per option or file.
  string(REPLACE ";" "$<SEMICOLON>" options "${arg_OPTIONS}")
  set(copied "${source}" ${includes})
  string(REPLACE ";" "$<SEMICOLON>" copied "${copied}")
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND "${CMAKE_COMMAND}"
            "-DVPREP=$<TARGET_FILE:${vprep_target}>"
            "-DSOURCE_NAME=${name}"
            "-DFILES=${copied}"
            "-DDATABASE=${arg_DATABASE}"
            "-DDATABASE_PATH=${arg_DATABASE_PATH}"
            "-DOPTIONS=${options}"
            "-DWORK=${work}"
            "-DGENERATED=${generated}"
            "-DBIND_FILE=${bind_file}"
            ${schema_arguments}
            -P "${step}"
    BYPRODUCTS ${bind_file}
    DEPENDS "${source}" ${includes} ${vprep_target} ${schema_depends} ${arg_DEPENDS} "${step}"
    COMMENT "Precompiling ${name} against database ${arg_DATABASE}"
    VERBATIM)
  set_source_files_properties("${generated}" PROPERTIES LANGUAGE CXX GENERATED TRUE)
  target_sources(${target} PRIVATE "${generated}")
  target_link_libraries(${target} PRIVATE ${runtime_target})
endfunction()

# vantor_precompile(<target> SOURCE <prog.sqc> {DATABASE <alias> | SCHEMA <script.sql>}
#                   [OPTIONS <vprep options>...] [INCLUDE_DIRS <folders>...]
#                   [INCLUDES <files>...] [NO_LINE_DIRECTIVES] [NO_STATEMENT_BLOCKS]
#                   [NO_CONTENT_TOKEN]
#                   [DATABASE <alias>] [DATABASE_PATH <folder>] [SCHEMA <script.sql>]
#                   [BIND_FILE <variable>] [DEPENDS <files or targets>...])
#
# Precompiles an embedded-SQL source as a build step and adds the generated
# C++ file to <target>, which is linked with the run-time library.  vprep
# reads the source where it lies and runs in a folder of its own under the
# build tree, vprep-<target>, which receives every file it writes: the
# generated <PROG>.CPP, the .HPP of each file an SQL INCLUDE names (the
# program #includes it by that name, and finds it beside the .CPP), the
# monitor file <prog>.pre and the bind file.  Nothing is written into the
# source tree.  The source's own folder is on the target's include path, so
# that an #include "shop.h" of the .sqc finds the header beside it, as it
# would beside a .cpp.
# An INCLUDE is looked for as written, beside the file that includes it,
# then in the INCLUDE_DIRS and the folders of the INCLUDES files, in that
# order.  vprep writes a dependency file that names every file it read, so
# that an edit of an included file runs the step again.  The generated file
# carries #line directives that map it back to the source (compiler errors
# and the debugger point at the .sqc); NO_LINE_DIRECTIVES leaves them out.
# Each executable statement's code stands in a block of its own (vprep's
# /S), so that two CONNECTs may share a C++ block, a goto may jump over one
# and an if before a statement takes all of its code;
# NO_STATEMENT_BLOCKS leaves the option out.  The consistency token is
# derived from the package's content (vprep's /R): a rebuild that changes
# no statement keeps the token, so the program still runs against every
# database its package was stored or bound in, and a rebuild of an
# unchanged program stores nothing; NO_CONTENT_TOKEN gives each
# precompilation a new token instead.
#
# DATABASE without DATABASE_PATH or SCHEMA is the alias as the build's
# environment resolves it: VANTOR_DB_<ALIAS>, else <alias>.db in
# VANTOR_DB_PATH, else <alias>.db in the work folder, where it is not (a
# database beside the .sqc needs DATABASE_PATH ${CMAKE_CURRENT_SOURCE_DIR}).
# DATABASE_PATH sets VANTOR_DB_PATH for the run, so that the alias
# resolves to <folder>/<alias>.db; give it as an absolute path (the run's
# folder is the work folder).  With SCHEMA that database is made anew
# from the script (by vschema) before every precompilation, so the build
# checks against a known schema and the package lands in a database of the
# build's own; give each program its own folder, so that the
# precompilations of a parallel build never wait on one another's locks.
# SCHEMA without DATABASE_PATH needs no database at all: the scratch
# database lives in the program's own work folder, and DATABASE (SCRATCH
# when left out) only names it.  Either way the alias is pinned to the
# scratch file for the run (VANTOR_DB_<ALIAS>), so a schema never lands in
# a database the environment names.
#
# A clean precompilation prints nothing, as a compiler does; vprep's
# diagnostics and summary line reach the build's output when it reports an
# error or a warning.  When vprep fails (or its monitor file says the
# access program was not created), the step fails and removes its outputs,
# so that the next build runs it again.
#
# BIND_FILE (implied by SCHEMA) has vprep write the bind file in the work
# folder under the package's name, the source's name without its extension
# upper-cased plus .BND (admin.sqc: vprep-<target>/ADMIN.BND, through
# /B=ADMIN.BND), and sets <variable> to its path; the build fails when it
# is not written.  Binding it to the real database is then one vbind call,
# or an install step (vantor_install_bind, VantorBind.cmake).
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/VantorBind.cmake")

function(vantor_precompile target)
  set(step "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VantorPrecompileStep.cmake")
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_LINE_DIRECTIVES;NO_STATEMENT_BLOCKS;NO_CONTENT_TOKEN" "SOURCE;DATABASE;DATABASE_PATH;SCHEMA;BIND_FILE"
                        "OPTIONS;INCLUDE_DIRS;INCLUDES;DEPENDS")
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
  # vprep's own rule: the name upper-cased, .SQH becoming .HPP, .SQC .CPP.
  string(TOUPPER "${name}" generated_name)
  string(REPLACE ".SQH" ".HPP" generated_name "${generated_name}")
  string(REPLACE ".SQC" ".CPP" generated_name "${generated_name}")
  set(generated "${work}/${generated_name}")
  set(depfile "${work}/${base}.d")

  # The options only vprep reads take their folder or file as typed, so
  # they carry absolute paths; the options given come last and win.
  set(vprep_options "/O=${work}" "/M=${base}.pre" "/D=${depfile}")
  if(NOT arg_NO_LINE_DIRECTIVES)
    list(APPEND vprep_options "/L")
  endif()
  if(NOT arg_NO_STATEMENT_BLOCKS)
    list(APPEND vprep_options "/S")
  endif()
  if(NOT arg_NO_CONTENT_TOKEN)
    list(APPEND vprep_options "/R")
  endif()
  set(includes "")
  foreach(folder IN LISTS arg_INCLUDE_DIRS)
    get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND vprep_options "/P=${folder}")
  endforeach()
  foreach(file IN LISTS arg_INCLUDES)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(folder "${file}" DIRECTORY)
    list(APPEND includes "${file}")
    list(APPEND vprep_options "/P=${folder}")
  endforeach()
  list(PREPEND arg_OPTIONS ${vprep_options})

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
      # One per source: two files of a target precompile side by side.
      set(arg_DATABASE_PATH "${work}/scratch-${base}")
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
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND "${CMAKE_COMMAND}"
            "-DVPREP=$<TARGET_FILE:${vprep_target}>"
            "-DSOURCE=${source}"
            "-DDATABASE=${arg_DATABASE}"
            "-DDATABASE_PATH=${arg_DATABASE_PATH}"
            "-DOPTIONS=${options}"
            "-DWORK=${work}"
            "-DGENERATED=${generated}"
            "-DDEPFILE=${depfile}"
            "-DBIND_FILE=${bind_file}"
            ${schema_arguments}
            -P "${step}"
    BYPRODUCTS ${bind_file}
    DEPENDS "${source}" ${includes} ${vprep_target} ${schema_depends} ${arg_DEPENDS} "${step}"
    DEPFILE "${depfile}"
    COMMENT "Precompiling ${name} against database ${arg_DATABASE}"
    VERBATIM)
  set_source_files_properties("${generated}" PROPERTIES LANGUAGE CXX GENERATED TRUE)
  target_sources(${target} PRIVATE "${generated}")
  # The generated file stands in the work folder: the headers the .sqc
  # #includes from beside it are found through its own folder.
  get_filename_component(source_folder "${source}" DIRECTORY)
  target_include_directories(${target} PRIVATE "${source_folder}")
  target_link_libraries(${target} PRIVATE ${runtime_target})
endfunction()

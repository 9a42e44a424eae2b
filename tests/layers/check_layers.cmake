# Every folder of the tree includes only the folders below it.  The
# precompiler's layers point down, driver -> compile -> codegen -> hostvars,
# and rest on interface/ alone; the services, the run-time and the tools
# rest on db/, which rests on interface/, which rests on nothing of the
# tree.  Fails, naming each file and line, when a file includes a header of
# a folder its own may not reach.  Run with
# cmake -DSOURCE_DIR=<tree> -P check_layers.cmake.
cmake_minimum_required(VERSION 3.20)

# Each folder with the folders it may include besides itself.  "vantor" is
# the run-time's public header folder as programs include it
# (#include "vantor/host_types.h"), found on the include path.
set(rule_interface "")
set(rule_hostvars interface)
set(rule_codegen interface hostvars)
set(rule_compile interface hostvars codegen)
set(rule_driver interface hostvars codegen compile)
set(rule_db interface)
set(rule_services interface db)
set(rule_runtime interface db vantor)
set(rule_tools interface db services)
set(folders interface hostvars codegen compile driver db services runtime tools)

set(failures "")
set(checked 0)
foreach(folder IN LISTS folders)
  set(allowed ${folder} ${rule_${folder}})
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h.in")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]*)/.*$" "\\1" included "${line}")
      if(NOT included IN_LIST allowed)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
        string(REPLACE ";" ", " names "${allowed}")
        string(APPEND failures "  ${name}: ${line}  (${folder}/ may include only ${names})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "includes that point up or across the layers:\n${failures}")
endif()
message(STATUS "layers: every include of ${checked} files points down")

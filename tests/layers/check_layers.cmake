# The precompiler's layers point only down: driver -> compile -> codegen ->
# hostvars.  Fails, naming each file and line, when a file of one layer
# includes a header of a layer above it (or of a folder outside the
# precompiler that the layer has no business with).  Run with
# cmake -DSOURCE_DIR=<tree> -P check_layers.cmake.
cmake_minimum_required(VERSION 3.20)
set(layers hostvars codegen compile driver)
set(failures "")
foreach(level RANGE 0 3)
  list(GET layers ${level} layer)
  # The folders a layer may include: the layers below it, its own, and the
  # shared seam headers.
  set(allowed interface)
  foreach(below RANGE 0 ${level})
    list(GET layers ${below} name)
    list(APPEND allowed ${name})
  endforeach()
  file(GLOB files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]*)/.*$" "\\1" folder "${line}")
      if(NOT folder IN_LIST allowed)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
        string(APPEND failures "  ${name}: ${line}  (${layer}/ may include only ${allowed})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "includes that point up a layer:\n${failures}")
endif()
message(STATUS "precompiler layers: every include points down")

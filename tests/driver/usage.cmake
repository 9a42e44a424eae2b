# Runs vprep with no arguments: the usage text on standard output, exit 1,
# and no monitor file.
set(work ${CMAKE_CURRENT_BINARY_DIR}/usage-run)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${VPREP} WORKING_DIRECTORY ${work}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "exit status ${status}, expected 1")
endif()
if(NOT out STREQUAL "Usge: ${VPREP} finelname[s]\n")
  message(FATAL_ERROR "unexpected output: [${out}]")
endif()
file(GLOB left ${work}/*)
if(left)
  message(FATAL_ERROR "files written: ${left}")
endif()

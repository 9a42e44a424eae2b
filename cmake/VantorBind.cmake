# vantor_install_bind(BIND_FILES <file.bnd>... DATABASE <alias>
#                     [DESTINATION <folder>] [OPTIONS <vbind options>...])
#
# Binding as an install step: installs the bind files (by default into
# share/vantor under the prefix) and then binds each, with vbind, to the
# database the alias names on the machine where the install runs
# (VANTOR_DB_<ALIAS> or VANTOR_DB_PATH as set then).  A statement the
# database rejects stops the install with vbind's report, and the earlier
# package stays.  Under DESTDIR (a staged install for a package) nothing is
# bound: the files are only installed, and the message says how to bind
# them later.
include_guard(GLOBAL)
include(GNUInstallDirs)

function(vantor_install_bind)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DATABASE;DESTINATION" "BIND_FILES;OPTIONS")
  if(NOT arg_BIND_FILES OR NOT arg_DATABASE)
    message(FATAL_ERROR "vantor_install_bind: BIND_FILES and DATABASE are required")
  endif()
  if(NOT arg_DESTINATION)
    set(arg_DESTINATION "${CMAKE_INSTALL_DATADIR}/vantor")
  endif()
  if(TARGET vbind)
    set(vbind "$<TARGET_FILE:vbind>")
  else()
    set(vbind "$<TARGET_FILE:Vantor::vbind>")
  endif()

  install(FILES ${arg_BIND_FILES} DESTINATION "${arg_DESTINATION}")
  if(IS_ABSOLUTE "${arg_DESTINATION}")
    set(folder "${arg_DESTINATION}")
  else()
    set(folder "\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}")
  endif()
  foreach(file IN LISTS arg_BIND_FILES)
    get_filename_component(name "${file}" NAME)
    install(CODE "
      set(installed \"${folder}/${name}\")
      if(DEFINED ENV{DESTDIR} AND NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
        message(STATUS \"Not binding under DESTDIR: run vbind \${installed} ${arg_DATABASE} on the target\")
      else()
        execute_process(COMMAND \"${vbind}\" ${arg_OPTIONS} \"\${installed}\" \"${arg_DATABASE}\"
                        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR \"vbind \${installed} ${arg_DATABASE} failed:\\n\${output}\")
        endif()
        message(STATUS \"\${output}\")
      endif()")
  endforeach()
endfunction()

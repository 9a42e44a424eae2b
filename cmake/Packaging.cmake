# Install rules for users: vprep, the run-time library and its headers, the
# pkg-config file vantor-runtime.pc and the CMake package Vantor.  The
# programs and the library travel in one export set, VantorTargets, so the
# package names them all without paths of its own.
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

set(VANTOR_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Vantor")

install(EXPORT VantorTargets NAMESPACE Vantor:: DESTINATION "${VANTOR_CMAKE_DIR}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/VantorConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/VantorConfig.cmake"
  INSTALL_DESTINATION "${VANTOR_CMAKE_DIR}"
  PATH_VARS CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/VantorConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/VantorConfig.cmake"
  "${PROJECT_BINARY_DIR}/VantorConfigVersion.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/VantorPrecompile.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/VantorPrecompileStep.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/VantorBind.cmake"
  DESTINATION "${VANTOR_CMAKE_DIR}")

# The prefix relative to the .pc file, so that an installed tree can move.
file(RELATIVE_PATH VANTOR_PC_UP "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VANTOR_PC_UP "${VANTOR_PC_UP}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/vantor-runtime.pc.in" "${PROJECT_BINARY_DIR}/vantor-runtime.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/vantor-runtime.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# What `cmake --install` puts under the prefix:
#   lib/libquarnex.so.N (SONAME from the C contract version N) and its links
#   include/quarnex.h, include/quarnex/quarnex.hpp, include/quarnex/version.h
#   bin/quarnex
#   lib/cmake/quarnex/quarnexConfig*.cmake  (find_package(quarnex) -> quarnex::quarnex)
#   lib/pkgconfig/quarnex.pc
# The engine's own libraries stay private to libquarnex.so: no public header includes
# them and neither the CMake package nor the pkg-config file names them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

file(STRINGS "${CMAKE_SOURCE_DIR}/quarnex-ffi/include/quarnex.h" contract_line
     REGEX "^#define QUARNEX_FFI_CONTRACT_VERSION [0-9]+")
string(REGEX MATCH "[0-9]+" QUARNEX_CONTRACT_VERSION "${contract_line}")
set_target_properties(quarnex_ffi PROPERTIES
  SOVERSION "${QUARNEX_CONTRACT_VERSION}"
  VERSION "${QUARNEX_CONTRACT_VERSION}.${PROJECT_VERSION}")

install(TARGETS quarnex_ffi LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(TARGETS quarnex RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_SOURCE_DIR}/quarnex-ffi/include/quarnex.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${CMAKE_SOURCE_DIR}/include/quarnex/quarnex.hpp" "${CMAKE_BINARY_DIR}/include/quarnex/version.h"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quarnex")

set(QUARNEX_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/quarnex")
set(QUARNEX_SONAME "libquarnex.so.${QUARNEX_CONTRACT_VERSION}")
configure_package_config_file("${CMAKE_SOURCE_DIR}/cmake/quarnexConfig.cmake.in"
  "${CMAKE_BINARY_DIR}/install/quarnexConfig.cmake"
  INSTALL_DESTINATION "${QUARNEX_CMAKE_DIR}"
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file("${CMAKE_BINARY_DIR}/install/quarnexConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMinorVersion)
install(FILES "${CMAKE_BINARY_DIR}/install/quarnexConfig.cmake" "${CMAKE_BINARY_DIR}/install/quarnexConfigVersion.cmake"
        DESTINATION "${QUARNEX_CMAKE_DIR}")

# The pkg-config file finds the prefix from its own place, so it is right for any
# --prefix given at install time.
file(RELATIVE_PATH QUARNEX_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file("${CMAKE_SOURCE_DIR}/cmake/quarnex.pc.in" "${CMAKE_BINARY_DIR}/install/quarnex.pc" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/install/quarnex.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# Installs into a temporary prefix and builds a C consumer (pkg-config) and a C++
# consumer (find_package) against that tree alone. Sanitizer builds skip it: their
# library needs the sanitizer runtime in the consumer.
if(QUARNEX_TESTS AND NOT QUARNEX_SANITIZE AND NOT QUARNEX_FUZZ)
  add_test(NAME install_consumers
           COMMAND bash "${CMAKE_SOURCE_DIR}/tests/install/consumers.sh" "${CMAKE_BINARY_DIR}"
                   "${CMAKE_C_COMPILER}" "${CMAKE_CXX_COMPILER}" "${CMAKE_COMMAND}")
  set_tests_properties(install_consumers PROPERTIES LABELS install)
endif()

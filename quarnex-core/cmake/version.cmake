# The version header (quarnex/version.h, generated from the VERSION file through the
# project version) and the public headers of include/, seen by every target that links
# the engine.
set(QUARNEX_GENERATED_INCLUDE_DIR "${CMAKE_BINARY_DIR}/include")
configure_file("${CMAKE_SOURCE_DIR}/include/quarnex/version.h.in"
               "${QUARNEX_GENERATED_INCLUDE_DIR}/quarnex/version.h" @ONLY)
target_include_directories(quarnex_core PUBLIC "${QUARNEX_GENERATED_INCLUDE_DIR}" "${CMAKE_SOURCE_DIR}/include")

# The boundary tests link the boundary's objects (the same code as libquarnex.so) and
# see its internal headers for the encoder and guard tests.
target_link_libraries(${QUARNEX_TEST_TARGET} PRIVATE quarnex_ffi_objects)
target_include_directories(${QUARNEX_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/quarnex-ffi/src")

target_sources(${QUARNEX_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/image_fixtures.cc")
target_include_directories(${QUARNEX_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/..")

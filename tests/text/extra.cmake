# The reader of the Unicode segmentation test files.
target_sources(${QUARNEX_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/break_test_file.cc")
target_include_directories(${QUARNEX_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}")

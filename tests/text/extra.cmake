# The reader of the Unicode segmentation test files.
target_sources(${QUARNEX_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/break_test_file.cc")
target_include_directories(${QUARNEX_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
# Until the shared addressing helpers are in the engine, the quality-gate tests link a
# stand-in for provider::turn_index.
if(NOT EXISTS "${CMAKE_SOURCE_DIR}/quarnex-core/src/provider/mod.cc")
  target_sources(${QUARNEX_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/turn_index_stand_in.cc")
endif()

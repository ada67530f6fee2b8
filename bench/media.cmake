add_executable(media_bench "${CMAKE_CURRENT_LIST_DIR}/media_bench.cc")
target_link_libraries(media_bench PRIVATE quarnex_core benchmark::benchmark)

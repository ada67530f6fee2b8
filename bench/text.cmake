# Word lexing throughput beside ICU's word break iterator on the same texts.
add_executable(text_bench "${CMAKE_CURRENT_SOURCE_DIR}/text_bench.cc")
target_link_libraries(text_bench PRIVATE quarnex_core benchmark::benchmark)

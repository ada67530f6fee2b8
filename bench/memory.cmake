# Peak resident memory of one compress call per MB of body, on hostile shapes.
add_executable(memory_bench "${CMAKE_CURRENT_SOURCE_DIR}/memory_bench.cc")
target_link_libraries(memory_bench PRIVATE quarnex_core benchmark::benchmark)

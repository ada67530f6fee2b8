add_executable(config_bench "${CMAKE_CURRENT_SOURCE_DIR}/config_bench.cc")
target_link_libraries(config_bench PRIVATE quarnex_core benchmark::benchmark_main)

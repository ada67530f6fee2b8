# Tool-output stage throughput on a 1 MB build log tool result, and the shaped
# compressors on 1 MB of log, diff and search-result text.
add_executable(toolout_bench "${CMAKE_CURRENT_SOURCE_DIR}/toolout_bench.cc")
target_link_libraries(toolout_bench PRIVATE quarnex_core benchmark::benchmark)

# Hygiene and dedup stage throughput on a 1 MB text-heavy body; the inline JSON scan on
# 1 MB of unmatched brackets beside 1 MB of prose; word-boundary patterns on ASCII and
# on non-ASCII text.
add_executable(hygiene_bench "${CMAKE_CURRENT_SOURCE_DIR}/hygiene_bench.cc" "${CMAKE_CURRENT_SOURCE_DIR}/bodies.cc")
target_include_directories(hygiene_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(hygiene_bench PRIVATE quarnex_core benchmark::benchmark)

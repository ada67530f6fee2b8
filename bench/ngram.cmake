# N-gram glossary stage throughput on a 1 MB text-heavy body, and on 1 MB made of one
# document of distinct words written twice (the most candidates per byte).
add_executable(ngram_bench "${CMAKE_CURRENT_SOURCE_DIR}/ngram_bench.cc" "${CMAKE_CURRENT_SOURCE_DIR}/bodies.cc")
target_include_directories(ngram_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(ngram_bench PRIVATE quarnex_core benchmark::benchmark)

# Retrieve stage throughput on a 1 MB document in each pruning mode, and on hostile
# shapes: one paragraph of tiny sentences, one line without separators, and 2000
# chunks without a query (the TextRank ceiling).
add_executable(retrieve_bench "${CMAKE_CURRENT_SOURCE_DIR}/retrieve_bench.cc")
target_link_libraries(retrieve_bench PRIVATE quarnex_core benchmark::benchmark)

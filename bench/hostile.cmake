# Input chosen by an attacker: 100,000 object keys, lines and words that share one
# std::hash value against as many random ones (a ratio), and near-duplicate dedup
# from 12,500 to 100,000 lines (its growth).
add_executable(hostile_bench "${CMAKE_CURRENT_SOURCE_DIR}/hostile_bench.cc"
  "${CMAKE_SOURCE_DIR}/tests/support/colliding_keys.cc")
target_include_directories(hostile_bench PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(hostile_bench PRIVATE quarnex_core benchmark::benchmark)

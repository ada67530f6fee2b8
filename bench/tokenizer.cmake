# Token counting throughput per encoding, beside the reference tokenizer (npm
# tiktoken pinned in deps/npm, under Node.js) measured in the same run on the same texts.
find_program(QUARNEX_BENCH_NODE node REQUIRED)
add_executable(tokenizer_bench "${CMAKE_CURRENT_SOURCE_DIR}/tokenizer_bench.cc")
target_link_libraries(tokenizer_bench PRIVATE quarnex_core benchmark::benchmark)
target_compile_definitions(tokenizer_bench PRIVATE
  QUARNEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  QUARNEX_NPM_DIR="${QUARNEX_NPM_DIR}"
  QUARNEX_NODE="${QUARNEX_BENCH_NODE}")

# The json-crush and serialize-toon stages on a tool result holding a 5 MB JSON array
# of 20,000 objects, beside the parse of the same text as a reference.
add_executable(tabular_bench "${CMAKE_CURRENT_SOURCE_DIR}/tabular_bench.cc")
target_link_libraries(tabular_bench PRIVATE quarnex_core benchmark::benchmark)

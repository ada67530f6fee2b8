# The savings log's write path: rows per second into a database on the local disk.
add_executable(proxy_store_bench "${CMAKE_CURRENT_SOURCE_DIR}/proxy_store_bench.cc")
target_include_directories(proxy_store_bench PRIVATE "${CMAKE_SOURCE_DIR}/tests/proxy")
target_link_libraries(proxy_store_bench PRIVATE quarnex_proxy benchmark::benchmark_main)

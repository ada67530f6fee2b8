# The proxy on loopback against the test suite's mock upstream.
add_executable(proxy_bench "${CMAKE_CURRENT_SOURCE_DIR}/proxy_bench.cc"
                           "${CMAKE_SOURCE_DIR}/tests/proxy/proxy_harness.cc")
target_include_directories(proxy_bench PRIVATE "${CMAKE_SOURCE_DIR}/tests/proxy")
target_link_libraries(proxy_bench PRIVATE quarnex_proxy benchmark::benchmark_main)

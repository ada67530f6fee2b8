# Parse and print throughput, beside simdjson's DOM parse of the same bytes as reference.
find_package(simdjson REQUIRED)
add_executable(json_bench "${CMAKE_CURRENT_SOURCE_DIR}/json_bench.cc" "${CMAKE_CURRENT_SOURCE_DIR}/bodies.cc")
target_include_directories(json_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(json_bench PRIVATE quarnex_core benchmark::benchmark simdjson::simdjson)

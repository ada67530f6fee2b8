add_executable(provider_bench "${CMAKE_CURRENT_LIST_DIR}/provider_bench.cc"
  "${CMAKE_CURRENT_LIST_DIR}/bodies.cc")
target_include_directories(provider_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(provider_bench PRIVATE quarnex_core benchmark::benchmark)

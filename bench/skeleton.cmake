# Code stages: skeletons and minified code of 1 MB of fenced code per language, with
# the share of the time spent parsing.
add_executable(skeleton_bench "${CMAKE_CURRENT_SOURCE_DIR}/skeleton_bench.cc")
target_link_libraries(skeleton_bench PRIVATE quarnex_core benchmark::benchmark)
target_compile_definitions(skeleton_bench PRIVATE QUARNEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

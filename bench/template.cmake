# Template collapse on 1 MB tool outputs: a repetitive log, a log whose lines all have
# different shapes (the capped pairwise step), and a log in a non-ASCII script.
add_executable(template_bench "${CMAKE_CURRENT_SOURCE_DIR}/template_bench.cc")
target_link_libraries(template_bench PRIVATE quarnex_core benchmark::benchmark)

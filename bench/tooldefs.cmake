# Tool-definition stage: selection, minification and trimming of an agent request's
# tools, by tool count; the name search against a long text.
add_executable(tooldefs_bench "${CMAKE_CURRENT_SOURCE_DIR}/tooldefs_bench.cc")
target_link_libraries(tooldefs_bench PRIVATE quarnex_core benchmark::benchmark)

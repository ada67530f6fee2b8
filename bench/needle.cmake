# The needle benchmark: needles kept and tokens saved per preset on request bodies
# assembled at run time from material on this machine. Prints a table; not timed.
add_executable(needle_bench "${CMAKE_CURRENT_SOURCE_DIR}/needle_bench.cc" "${CMAKE_CURRENT_SOURCE_DIR}/needle_cases.cc")
target_link_libraries(needle_bench PRIVATE quarnex_core)

target_link_libraries(${QUARNEX_TEST_TARGET} PRIVATE quarnex_cli)

# The capture test runs the built tool, so that the process-wide configuration is read
# with its variables set.
target_compile_definitions(${QUARNEX_TEST_TARGET} PRIVATE QUARNEX_BINARY="$<TARGET_FILE:quarnex>")
add_dependencies(${QUARNEX_TEST_TARGET} quarnex)

target_link_libraries(${QUARNEX_TEST_TARGET} PRIVATE quarnex_cli)

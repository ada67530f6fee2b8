# The proxy tests run the server in-process against mock upstreams written here; the
# SDK test drives the built `quarnex` binary with the official Node SDKs and curl.
target_sources(${QUARNEX_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/proxy_harness.cc")
target_link_libraries(${QUARNEX_TEST_TARGET} PRIVATE quarnex_proxy quarnex_cli)

# The proxy tests run the server in-process against mock upstreams written here; the
# SDK test drives the built `quarnex` binary with the official Node SDKs and curl.
target_sources(${QUARNEX_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/proxy_harness.cc")
target_link_libraries(${QUARNEX_TEST_TARGET} PRIVATE quarnex_proxy quarnex_cli)

find_program(QUARNEX_NODE node)
find_program(QUARNEX_CURL curl)
if(QUARNEX_NODE AND QUARNEX_CURL)
  add_test(NAME proxy_sdk_clients
           COMMAND "${QUARNEX_NODE}" "${CMAKE_CURRENT_LIST_DIR}/sdk_clients.mjs"
                   --quarnex $<TARGET_FILE:quarnex> --npm-dir "${QUARNEX_NPM_DIR}")
  set_tests_properties(proxy_sdk_clients PROPERTIES LABELS "proxy;node" TIMEOUT 120)
else()
  message(FATAL_ERROR "node and curl are needed by the proxy tests; run scripts/bootstrap.sh")
endif()

# The recall and stats tests run the built tool against a database they fill.
target_compile_definitions(${QUARNEX_TEST_TARGET} PRIVATE QUARNEX_BINARY="$<TARGET_FILE:quarnex>")
add_dependencies(${QUARNEX_TEST_TARGET} quarnex)

# The dashboard test keeps its screenshot here.
target_compile_definitions(${QUARNEX_TEST_TARGET} PRIVATE QUARNEX_TEST_ARTEFACT_DIR="${CMAKE_BINARY_DIR}/test-artefacts")

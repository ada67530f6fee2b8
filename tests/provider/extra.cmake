# The image tests write their PNG fixtures with zlib.
find_package(ZLIB REQUIRED)
target_link_libraries(${QUARNEX_TEST_TARGET} PRIVATE ZLIB::ZLIB)

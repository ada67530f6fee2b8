# The configuration reads TOML with toml++. Debian builds it as a shared library
# (its pkg-config file sets TOML_HEADER_ONLY=0), so it is linked, not only included.
pkg_check_modules(TOMLPLUSPLUS REQUIRED IMPORTED_TARGET tomlplusplus)
target_link_libraries(quarnex_core PUBLIC PkgConfig::TOMLPLUSPLUS)

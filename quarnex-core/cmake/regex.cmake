# The regular-expression layer: RE2 for linear-time matching, ICU for the character
# properties behind Unicode word boundaries.
pkg_check_modules(QUARNEX_RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(QUARNEX_REGEX_ICU REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(quarnex_core PUBLIC PkgConfig::QUARNEX_RE2 PkgConfig::QUARNEX_REGEX_ICU)

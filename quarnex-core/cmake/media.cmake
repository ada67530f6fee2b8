# Media fitting decodes and encodes PNG and JPEG; description shortening takes its
# sentence and word boundaries and character classes from ICU.
pkg_check_modules(QUARNEX_MEDIA_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg icu-uc)
target_link_libraries(quarnex_core PUBLIC PkgConfig::QUARNEX_MEDIA_LIBS)

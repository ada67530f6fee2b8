# Unicode and natural-language services: ICU for character properties, normalisation,
# case mapping and sentence segmentation; CLD2 for language identification; the
# stopwords-iso lists linked into the library.
pkg_check_modules(QUARNEX_ICU REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(quarnex_core PUBLIC PkgConfig::QUARNEX_ICU)

find_path(QUARNEX_CLD2_INCLUDE cld2/public/compact_lang_det.h REQUIRED)
find_library(QUARNEX_CLD2_LIBRARY cld2 REQUIRED)
target_include_directories(quarnex_core PRIVATE "${QUARNEX_CLD2_INCLUDE}")
target_link_libraries(quarnex_core PUBLIC "${QUARNEX_CLD2_LIBRARY}")

quarnex_npm_package(QUARNEX_STOPWORDS_ISO_DIR stopwords-iso)
quarnex_embed(quarnex_core quarnex_stopwords_iso_json "${QUARNEX_STOPWORDS_ISO_DIR}/stopwords-iso.json")

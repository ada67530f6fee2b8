# Relevance selection: the Snowball stemmers (libstemmer) used by the BM25 tokenizer.
find_path(QUARNEX_STEMMER_INCLUDE libstemmer.h REQUIRED)
find_library(QUARNEX_STEMMER_LIBRARY stemmer REQUIRED)
target_include_directories(quarnex_core PRIVATE "${QUARNEX_STEMMER_INCLUDE}")
target_link_libraries(quarnex_core PUBLIC "${QUARNEX_STEMMER_LIBRARY}")

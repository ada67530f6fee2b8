# Code parsing: the tree-sitter library and the grammars of fenced code, from the pinned
# npm packages of deps/npm/grammars.txt. The generated grammar parsers are large, so
# they are compiled once, outside the repository, into a static library keyed by the
# package versions, the compiler and the flags; every build folder (ordinary,
# sanitizer, fuzz) links that same uninstrumented archive.
set(QUARNEX_GRAMMAR_CACHE_DIR "$ENV{HOME}/.cache/quarnex/tree-sitter" CACHE PATH
    "Folder holding the compiled tree-sitter grammar libraries, one per key")
find_program(QUARNEX_GRAMMAR_CC NAMES cc gcc clang REQUIRED)
set(QUARNEX_GRAMMAR_CFLAGS "-O1 -g0 -w -fPIC -std=c11 -D_DEFAULT_SOURCE -D_POSIX_C_SOURCE=200809L")

# Grammar package, folder of its generated parser inside the package.
set(QUARNEX_GRAMMARS
  "tree-sitter-c|src"
  "tree-sitter-c-sharp|src"
  "tree-sitter-cpp|src"
  "tree-sitter-go|src"
  "tree-sitter-java|src"
  "tree-sitter-javascript|src"
  "@tree-sitter-grammars/tree-sitter-kotlin|src"
  "tree-sitter-php|php_only/src"
  "tree-sitter-python|src"
  "tree-sitter-ruby|src"
  "tree-sitter-rust|src"
  "tree-sitter-swift|src"
  "tree-sitter-typescript|typescript/src"
  "tree-sitter-typescript|tsx/src"
  "@tree-sitter-grammars/tree-sitter-zig|src")

set(grammar_pins "${CMAKE_SOURCE_DIR}/deps/npm/grammars.txt")
quarnex_npm_package(tree_sitter_dir tree-sitter)
set(tree_sitter_lib "${tree_sitter_dir}/vendor/tree-sitter/lib")
set(grammar_dirs "")
foreach(entry IN LISTS QUARNEX_GRAMMARS)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 package)
  list(GET parts 1 subdir)
  quarnex_npm_package(package_dir "${package}")
  list(APPEND grammar_dirs "${package_dir}/${subdir}")
endforeach()

set(grammar_builder "${CMAKE_CURRENT_LIST_DIR}/tree_sitter_build.sh")
execute_process(COMMAND "${QUARNEX_GRAMMAR_CC}" --version OUTPUT_VARIABLE grammar_cc_version)
file(READ "${grammar_pins}" grammar_key_text)
file(READ "${grammar_builder}" grammar_builder_text)
string(SHA256 grammar_key "${grammar_key_text}|${QUARNEX_GRAMMARS}|${grammar_cc_version}|${QUARNEX_GRAMMAR_CFLAGS}|${grammar_builder_text}")
string(SUBSTRING "${grammar_key}" 0 16 grammar_key)
set(grammar_cache "${QUARNEX_GRAMMAR_CACHE_DIR}/${grammar_key}")
set(grammar_archive "${grammar_cache}/libquarnex_tree_sitter.a")

if(NOT EXISTS "${grammar_archive}")
  cmake_host_system_information(RESULT grammar_jobs QUERY NUMBER_OF_LOGICAL_CORES)
  message(STATUS "Building the tree-sitter grammars into ${grammar_cache} (once per key)")
  execute_process(
    COMMAND nice bash "${grammar_builder}" "${grammar_cache}" "${QUARNEX_GRAMMAR_CC}" "${grammar_jobs}"
            "${QUARNEX_GRAMMAR_CFLAGS}" "${tree_sitter_lib}" ${grammar_dirs}
    RESULT_VARIABLE grammar_result)
  if(NOT grammar_result EQUAL 0 OR NOT EXISTS "${grammar_archive}")
    message(FATAL_ERROR "building the tree-sitter grammars failed")
  endif()
endif()

add_library(quarnex_tree_sitter STATIC IMPORTED)
set_target_properties(quarnex_tree_sitter PROPERTIES IMPORTED_LOCATION "${grammar_archive}")
target_include_directories(quarnex_core PUBLIC "${tree_sitter_lib}/include")
target_link_libraries(quarnex_core PUBLIC quarnex_tree_sitter)

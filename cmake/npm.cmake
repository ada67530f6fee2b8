# quarnex_npm_package(OUT_VAR NAME VERSION)
#
# Sets OUT_VAR to the unpacked folder of the pinned npm package NAME@VERSION that
# scripts/bootstrap.sh installed (deps/npm/*.txt lists them).
function(quarnex_npm_package out name version)
  set(dir "${QUARNEX_NPM_DIR}/${name}@${version}/node_modules/${name}")
  if(NOT EXISTS "${dir}/package.json")
    message(FATAL_ERROR "npm package ${name}@${version} is missing from ${QUARNEX_NPM_DIR}; run scripts/bootstrap.sh")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

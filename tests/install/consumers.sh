#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs a C consumer
# (pkg-config flags) and a C++ consumer (find_package) against that tree alone, and
# checks what the tree holds: the SONAME, headers free of the engine's dependencies,
# and the tool.
#   consumers.sh BUILD_DIR C_COMPILER CXX_COMPILER CMAKE
set -euo pipefail
build=$1 cc=$2 cxx=$3 cmake=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libquarnex.so' | head -n1)")
export LD_LIBRARY_PATH="$libdir"

soname=$(readelf -d "$libdir/libquarnex.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
contract=$(sed -n 's/^#define QUARNEX_FFI_CONTRACT_VERSION \([0-9]*\).*/\1/p' "$prefix/include/quarnex.h")
[[ "$soname" == "libquarnex.so.$contract" ]] || { echo "SONAME is '$soname', expected libquarnex.so.$contract"; exit 1; }

# Public headers include only each other and the standard library.
foreign=$(grep -rhE '^\s*#\s*include' "$prefix/include" | grep -vE '[<"](quarnex\.h|quarnex/[a-z]+\.h|std[a-z]+\.h|string\.h|[a-z_]+)[>"]' || true)
[[ -z "$foreign" ]] || { echo "public headers include: $foreign"; exit 1; }

pc_flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" PKG_CONFIG_LIBDIR="$libdir/pkgconfig" pkg-config --cflags --libs quarnex)
"$cc" -std=c11 -Wall -Werror "$here/c_consumer.c" $pc_flags -o "$work/c_consumer"
"$work/c_consumer"

"$cmake" -S "$here/cxx_consumer" -B "$work/cxx" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
"$cmake" --build "$work/cxx" >/dev/null
"$work/cxx/cxx_consumer"

"$prefix/bin/quarnex" --version

#!/usr/bin/env bash
# Builds the tree-sitter library and the grammars into one static library in DEST,
# once: the objects are compiled in a scratch folder beside DEST and the folder is
# renamed into place only when the archive is complete, so an interrupted build never
# leaves a partial cache, and two builds racing for the same DEST both end with one
# complete copy.
#   usage: tree_sitter_build.sh DEST CC JOBS "CFLAGS" LIB_DIR GRAMMAR_SRC_DIR...
# LIB_DIR is the library's lib/ folder (include/ and src/lib.c); each GRAMMAR_SRC_DIR
# holds parser.c and maybe scanner.c.
set -euo pipefail
dest=$1 cc=$2 jobs=$3 cflags=$4 lib_dir=$5
shift 5
archive=libquarnex_tree_sitter.a
[[ -f "$dest/$archive" ]] && exit 0

parent=$(dirname "$dest")
mkdir -p "$parent"
scratch=$(mktemp -d "$parent/.building.XXXXXX")
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT

# One line per object: output name, include folder, source.
{
  printf '%s\t%s\t%s\n' lib "$lib_dir/src -I$lib_dir/include" "$lib_dir/src/lib.c"
  n=0
  for dir in "$@"; do
    n=$((n + 1))
    printf '%s\t%s\t%s\n' "g${n}_parser" "$dir" "$dir/parser.c"
    [[ -f "$dir/scanner.c" ]] && printf '%s\t%s\t%s\n' "g${n}_scanner" "$dir" "$dir/scanner.c"
  done
} > "$scratch/units"

export cc cflags scratch
# Largest sources first, so the long compiles start early and the jobs end together.
while IFS=$'\t' read -r name inc src; do
  printf '%s\t%s\t%s\t%s\n' "$(stat -c %s "$src")" "$name" "$inc" "$src"
done < "$scratch/units" | sort -rn | cut -f2- | tr '\n' '\0' |
  xargs -0 -P "$jobs" -I{} bash -c '
    IFS=$'"'"'\t'"'"' read -r name inc src <<< "$1"
    # shellcheck disable=SC2086
    $cc $cflags -I$inc -c "$src" -o "$scratch/$name.o"' _ {}

ar rcs "$scratch/$archive" "$scratch"/*.o
rm -f "$scratch"/*.o "$scratch/units"
# rename(2) onto an existing non-empty folder fails: another build got there first.
mv -T "$scratch" "$dest" 2>/dev/null || true
trap - EXIT
rm -rf "$scratch"
[[ -f "$dest/$archive" ]]

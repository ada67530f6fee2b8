#!/usr/bin/env bash
# Sets up, builds the `quarnex` tool and compresses every bundled example body,
# printing each compressed body (standard output) and its stage report (standard error).
#   QUARNEX_EXAMPLE_PRESET=NAME  compress with that preset instead of the default
#                                configuration (QUARNEX_PRESET, the configuration file,
#                                or else the automatic choice per body)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/bootstrap.sh

# The build log goes to standard error so that standard output holds only the bodies.
cmake -S . -B build -G Ninja >&2
ninja -C build -j"$(nproc)" quarnex >&2

preset_args=()
[[ -n "${QUARNEX_EXAMPLE_PRESET:-}" ]] && preset_args=(--preset "$QUARNEX_EXAMPLE_PRESET")

for body in examples/*.json; do
  # File names start with the API shape: openai-*, anthropic-*, google-*.
  name=$(basename "$body")
  provider=${name%%-*}
  echo "=== $name ($provider)"
  ./build/cli/quarnex compress --provider "$provider" "${preset_args[@]}" "$body"
  echo
done

// Reading the tool's input: a whole file, or standard input, up to a size limit.
// Every failure is a one-line message naming the input; nothing here throws except
// std::bad_alloc. Not thread-safe per stream.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>

#include "error.h"

namespace quarnex_cli {

// The largest input the tool reads: 256 MiB, far above any request an API accepts,
// and low enough that compressing it fits in memory.
inline constexpr size_t MAX_INPUT_BYTES = size_t{256} << 20;

// The bytes of `file`, or of `in` when `file` is nullopt. Fails when the file cannot be
// opened or read, is a directory, or holds more than `limit` bytes.
quarnex_core::Result<std::string> read_input(const std::optional<std::string>& file, std::istream& in,
                                             size_t limit = MAX_INPUT_BYTES);

}  // namespace quarnex_cli

// Decoding of request bodies sent with Content-Encoding gzip (or deflate), so the
// compressor sees JSON. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error.h"

namespace quarnex_proxy {

// Inflates `encoded` (a gzip or zlib stream, detected from its header). Fails on a
// corrupt or truncated stream, and when the output would exceed `limit` bytes, so a
// small "zip bomb" cannot take the proxy's memory.
quarnex_core::Result<std::string> inflate_body(std::string_view encoded, size_t limit);

}  // namespace quarnex_proxy

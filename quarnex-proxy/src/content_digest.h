// Content digests of texts the proxy remembers: SHA-256, and the recall key derived from
// it. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace quarnex_proxy {

// The 32-byte SHA-256 digest of `text`.
std::string sha256(std::string_view text);

// "qx" and the first 20 lowercase hex digits of the text's SHA-256.
std::string recall_key_of(std::string_view text);

// Whether `key` has the form recall_key_of produces ("qx" and 20 lowercase hex digits).
bool is_recall_key(std::string_view key);

}  // namespace quarnex_proxy

// Unicode normalisation form NFKC on UTF-8 text.
//
// Backed by ICU's NFKC normaliser working on UTF-8 directly. Texts that are already in
// NFKC (all ASCII text, and most text) are recognised by a quick check and copied
// once. Ill-formed UTF-8 never fails: each ill-formed sequence comes out as U+FFFD.
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace quarnex_core::text {

// The NFKC form of the text.
std::string nfkc(std::string_view text);

// Whether the text is well-formed and already in NFKC (then `nfkc` returns it as is).
bool is_nfkc(std::string_view text);

}  // namespace quarnex_core::text

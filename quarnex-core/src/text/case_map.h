// Full Unicode lower-case mapping of UTF-8 text, language-independent (the root
// locale): one character may map to several ("İ" to "i̇"), and capital sigma maps to
// final sigma "ς" at the end of a word by the Final_Sigma context, to "σ" elsewhere.
//
// Backed by ICU's case data. The context for Final_Sigma is the text passed in. Ill-formed UTF-8 bytes come out as
// U+FFFD. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace quarnex_core::text {

std::string to_lower(std::string_view text);

// Appends the lower-case form of `text` to `out`.
void append_lower(std::string_view text, std::string& out);

}  // namespace quarnex_core::text

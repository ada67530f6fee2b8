// Unicode services for description shortening, served by the engine's shared Unicode
// module (default UAX #29 boundaries, the same character classes as the word lexer).
#include "provider/truncate_unicode.h"

#include <unicode/uchar.h>

#include "text/char_class.h"
#include "text/sentence_break.h"
#include "text/utf8.h"
#include "text/word_break.h"

namespace quarnex_core::provider::unicode {

bool is_white_space(char32_t c) { return text::is_white_space(c); }

bool is_alphanumeric(char32_t c) { return text::is_alphanumeric(c); }

// ASCII takes a fast path. Other code points are tested with ICU's Lowercase binary property, as
// are uppercase ones below.
bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

// Decodes the UTF-8 text and splits it at White_Space code points. Runs of white space, and
// leading or trailing white space, produce no empty tokens: "a  b " gives ["a", "b"].
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t pos = 0, token_start = std::string_view::npos;
  while (pos < text.size()) {
    const text::Decoded s = text::decode_at(text, pos);
    if (is_white_space(s.code_point)) {
      if (token_start != std::string_view::npos) tokens.push_back(text.substr(token_start, pos - token_start));
      token_start = std::string_view::npos;
    } else if (token_start == std::string_view::npos) {
      token_start = pos;
    }
    pos += s.length;
  }
  // The last token has no following white space to close it, so it is closed here.
  if (token_start != std::string_view::npos) tokens.push_back(text.substr(token_start));
  return tokens;
}

// Both boundary functions forward to the shared text module, so shortening and the rest of the
// engine cut text at the same places.
std::vector<size_t> sentence_boundaries(std::string_view text) { return text::sentence_boundaries(text); }

std::vector<size_t> word_boundaries(std::string_view text) { return text::word_boundaries(text); }

}  // namespace quarnex_core::provider::unicode

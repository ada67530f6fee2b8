// Unicode services for description shortening, served by the engine's shared Unicode
// module (default UAX #29 boundaries, the same character classes as the word lexer).
#include "provider/truncate_unicode.h"

#include <unicode/uchar.h>

#include "text/char_class.h"
#include "text/sentence_break.h"
#include "text/utf8_reader.h"
#include "text/word_break.h"

namespace quarnex_core::provider::unicode {

Step step_at(std::string_view text, size_t pos) {
  const text::Decoded d = text::decode_at(text, pos);
  return {d.code_point, d.length};
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); pos += step_at(text, pos).length) ++n;
  return n;
}

size_t byte_offset_of_char(std::string_view text, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < text.size(); ++i) pos += step_at(text, pos).length;
  return pos;
}

bool is_white_space(char32_t c) { return text::is_white_space(c); }

bool is_alphanumeric(char32_t c) { return text::is_alphanumeric(c); }

bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

std::string_view trim_start(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const Step s = step_at(text, pos);
    if (!is_white_space(s.c)) break;
    pos += s.length;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    size_t start = end - 1;  // back up to the first byte of the last character
    while (start > 0 && end - start < 4 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    Step s = step_at(text, start);
    if (start + s.length != end) {  // not one well-formed character: a stray byte
      start = end - 1;
      s = Step{0xFFFD, 1};
    }
    if (!is_white_space(s.c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t pos = 0, token_start = std::string_view::npos;
  while (pos < text.size()) {
    const Step s = step_at(text, pos);
    if (is_white_space(s.c)) {
      if (token_start != std::string_view::npos) tokens.push_back(text.substr(token_start, pos - token_start));
      token_start = std::string_view::npos;
    } else if (token_start == std::string_view::npos) {
      token_start = pos;
    }
    pos += s.length;
  }
  if (token_start != std::string_view::npos) tokens.push_back(text.substr(token_start));
  return tokens;
}

std::vector<size_t> sentence_boundaries(std::string_view text) { return text::sentence_boundaries(text); }

std::vector<size_t> word_boundaries(std::string_view text) { return text::word_boundaries(text); }

}  // namespace quarnex_core::provider::unicode

#include "stages/toolout/variable_scan.h"

#include <unicode/uchar.h>

#include <string>
#include <vector>

#include "stages/regex/regex.h"
#include "stages/regex/unicode_syntax.h"
#include "stages/toolout/template_collapse.h"
#include "text/utf8.h"

namespace quarnex_core::stages::toolout::templates {

constinit regex::LazyRegex VARIABLE(
    R"("[^"]*"|\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:?\d{2})?)"
    R"(|\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)"
    R"(|\b0x[0-9a-fA-F]+\b|\b[0-9a-fA-F]{12,}\b|\b\d{1,3}(?:\.\d{1,3}){3}\b|\d+(?:\.\d+)?)");

namespace {

// Stand-in characters: 'q' a decimal digit outside ASCII, 'w' any other word
// character the pattern does not name, '~' a character that is not a word character
// and that the pattern names nowhere, '\x01' an ill-formed byte sequence (which the
// quoted-string class does not match either).
constexpr char STAND_IN_DIGIT = 'q';
constexpr char STAND_IN_WORD = 'w';
constexpr char STAND_IN_OTHER = '~';
constexpr char STAND_IN_ILL_FORMED = '\x01';

// VARIABLE over the stand-in alphabet: \d also takes 'q', and the quoted-string class
// refuses ill-formed bytes as the UTF-8 engine does.
constinit regex::LazyRegex VARIABLE_STAND_IN(
    R"("[^"\x01]*"|[0-9q]{4}-[0-9q]{2}-[0-9q]{2}[T ][0-9q]{2}:[0-9q]{2}:[0-9q]{2}(?:\.[0-9q]+)?)"
    R"((?:Z|[+-][0-9q]{2}:?[0-9q]{2})?)"
    R"(|\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)"
    R"(|\b0x[0-9a-fA-F]+\b|\b[0-9a-fA-F]{12,}\b|\b[0-9q]{1,3}(?:\.[0-9q]{1,3}){3}\b|[0-9q]+(?:\.[0-9q]+)?)");

char stand_in_ascii(char c) {
  if (c == STAND_IN_ILL_FORMED) return STAND_IN_OTHER;
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const bool named = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'T' || c == 'Z' || c == 'x';
  if (letter && !named) return STAND_IN_WORD;  // keeps 'q' and 'w' free for stand-ins
  return c;
}

char stand_in(std::string_view line, size_t pos, const text::Decoded& d) {
  if (d.code_point == text::REPLACEMENT_CHARACTER && line.substr(pos, d.length) != "\xEF\xBF\xBD") {
    return STAND_IN_ILL_FORMED;
  }
  if (u_charType(static_cast<UChar32>(d.code_point)) == U_DECIMAL_DIGIT_NUMBER) return STAND_IN_DIGIT;
  return regex::is_word_char(d.code_point) ? STAND_IN_WORD : STAND_IN_OTHER;
}

}  // namespace

void for_each_variable(std::string_view line, const std::function<void(size_t, size_t)>& visit) {
  if (text::is_ascii(line)) {
    VARIABLE->for_each(line, [&](const regex::Match& m) { visit(m.start(), m.end()); });
    return;
  }
  std::string proxy;
  std::vector<size_t> offset;  // offset[i]: byte of `line` where stand-in i starts
  proxy.reserve(line.size());
  offset.reserve(line.size() + 1);
  for (size_t pos = 0; pos < line.size();) {
    offset.push_back(pos);
    const auto byte = static_cast<unsigned char>(line[pos]);
    if (byte < 0x80) {
      proxy += stand_in_ascii(line[pos]);
      ++pos;
      continue;
    }
    const text::Decoded d = text::decode_at(line, pos);
    proxy += stand_in(line, pos, d);
    pos += d.length;
  }
  offset.push_back(line.size());
  VARIABLE_STAND_IN->for_each(proxy, [&](const regex::Match& m) { visit(offset[m.start()], offset[m.end()]); });
}

bool has_variable(std::string_view text) {
  bool found = false;
  if (text::is_ascii(text)) return VARIABLE->is_match(text);
  for_each_variable(text, [&found](size_t, size_t) { found = true; });
  return found;
}

}  // namespace quarnex_core::stages::toolout::templates

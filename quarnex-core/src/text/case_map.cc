// Full lower-case mapping (see case_map.h).
//
// In the root locale the full lower-case mapping of a character equals its simple
// (one-to-one) mapping except for two characters of SpecialCasing.txt: U+0130 (to
// "i" + U+0307) and U+03A3 (final or non-final sigma by context). So each character
// is mapped with ICU's simple mapping, and a text holding either of the two goes whole
// through ICU's full case mapper, so that the Final_Sigma context sees all of it.
// The per-character path is several times faster than the full mapper on short
// words; a test compares the two over every code point.
#include "text/case_map.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <climits>

#include "text/utf8.h"

namespace quarnex_core::text {
namespace {

constexpr char32_t kCapitalIWithDot = 0x0130;
constexpr char32_t kCapitalSigma = 0x03A3;

void append_full_lower(std::string_view source, std::string& out) {
  if (source.size() > INT32_MAX) {  // beyond ICU's 32-bit lengths: left as it is
    out.append(source);
    return;
  }
  const size_t at = out.size();
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(source.size()));
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale is the root locale: no Turkish or Lithuanian tailoring.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(source.data(), static_cast<int32_t>(source.size())), sink, nullptr,
                            status);
  if (U_FAILURE(status)) {
    out.resize(at);
    out.append(source);
  }
}

}  // namespace

void append_lower(std::string_view text, std::string& out) {
  const size_t at = out.size();
  size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A')) : static_cast<char>(byte));
      ++pos;
      continue;
    }
    const Decoded d = decode_at(text, pos);
    if (d.code_point == kCapitalIWithDot || d.code_point == kCapitalSigma) {
      // Context-dependent or one-to-many: redo the whole text with the full mapper.
      out.resize(at);
      const std::string valid = is_valid_utf8(text) ? std::string() : to_valid_utf8(text);
      append_full_lower(valid.empty() ? text : std::string_view(valid), out);
      return;
    }
    append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(d.code_point))));
    pos += d.length;
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower(text, out);
  return out;
}

}  // namespace quarnex_core::text

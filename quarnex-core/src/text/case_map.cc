// Full lower-case mapping (see case_map.h). ASCII runs are mapped with a byte table;
// a text with any other character goes whole through ICU's CaseMap, so that the
// Final_Sigma context sees the entire text.
#include "text/case_map.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <climits>

#include "text/utf8_reader.h"

namespace quarnex_core::text {

void append_lower(std::string_view text, std::string& out) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    const size_t at = out.size();
    out.append(text);
    for (size_t k = at; k < out.size(); ++k) {
      const char c = out[k];
      if (c >= 'A' && c <= 'Z') out[k] = static_cast<char>(c + ('a' - 'A'));
    }
    return;
  }
  const std::string valid = is_valid_utf8(text) ? std::string() : to_valid_utf8(text);
  const std::string_view source = valid.empty() ? text : std::string_view(valid);
  if (source.size() > INT32_MAX) {  // beyond ICU's 32-bit lengths: left as it is
    out.append(source);
    return;
  }
  const size_t at = out.size();
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(source.size()));
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale is the root locale: no Turkish or Lithuanian tailoring.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(source.data(), static_cast<int32_t>(source.size())),
                            sink, nullptr, status);
  if (U_FAILURE(status)) {
    out.resize(at);
    out.append(source);
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower(text, out);
  return out;
}

}  // namespace quarnex_core::text

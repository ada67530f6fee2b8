// Language identification with CLD2.
//
// CLD2 scores the letters of a text in chunks and reports, for its top language, the
// share of the text's letter bytes it assigned to that language (`percent`, 0-100),
// the number of letter bytes it looked at (`text_bytes`) and a reliability flag
// (the top language is clearly ahead of the runner-up). The confidence is the
// product of three factors, each in [0, 1]:
//
//   share     = percent / 100
//   evidence  = 1 - exp(-text_bytes / 20)
//   agreement = 1 when CLD2 calls the result reliable, 0.5 otherwise
//
// `evidence` makes short texts uncertain whatever CLD2 says: CLD2 calls a greeting of
// three words "reliable", but a text needs about 46 letter bytes (eight or nine words
// of a Latin-script language, sixteen CJK characters) before evidence reaches 0.9,
// and only a text wholly in one language passes 0.9 overall. `agreement` keeps
// every result CLD2 itself doubts at 0.5 or below.
//
// CLD2 must only see interchange-valid UTF-8: ill-formed sequences, control
// characters other than tab, line feed and carriage return, and noncharacters are
// replaced by spaces in a copy of the (at most 8 KiB) sample before it is scored.
#include "text/language.h"

#include <cstdio>  // CLD2's header uses FILE without including it

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace quarnex_core::text {
namespace {

bool is_interchange_valid(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  if (c >= 0x7F && c < 0xA0) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  if ((c & 0xFFFE) == 0xFFFE) return false;
  return true;
}

// The sample with everything CLD2 must not see replaced by spaces. Copies only when
// something needs replacing.
std::string_view clean_sample(std::string_view sample, std::string& storage) {
  size_t pos = 0;
  bool dirty = false;
  while (pos < sample.size()) {
    const Decoded d = decode_at(sample, pos);
    const bool bad =
        (d.code_point == REPLACEMENT_CHARACTER && (d.length != 3 || sample.compare(pos, 3, "\xEF\xBF\xBD") != 0)) ||
        !is_interchange_valid(d.code_point);
    if (bad && !dirty) {
      storage.assign(sample, 0, pos);
      dirty = true;
    }
    if (dirty) {
      if (bad) {
        storage.push_back(' ');
      } else {
        storage.append(sample, pos, d.length);
      }
    }
    pos += d.length;
  }
  return dirty ? std::string_view(storage) : sample;
}

std::string_view iso_code(CLD2::Language language) {
  switch (language) {
    case CLD2::CHINESE:
    case CLD2::CHINESE_T:
      return "zh";
    case CLD2::HEBREW:
      return "he";
    case CLD2::JAVANESE:
      return "jv";
    case CLD2::NORWEGIAN:
      return "no";
    case CLD2::NORWEGIAN_N:
      return "nn";
    default:
      break;
  }
  const char* code = CLD2::LanguageCode(language);
  return code == nullptr ? std::string_view() : std::string_view(code);
}

}  // namespace

std::optional<LanguageGuess> identify_language(std::string_view text) {
  const std::string_view raw = text.substr(0, prefix_on_char_boundary(text, LANGUAGE_SAMPLE_BYTES));
  std::string storage;
  const std::string_view sample = clean_sample(raw, storage);
  if (sample.empty()) return std::nullopt;

  CLD2::Language top3[3];
  int percent3[3];
  double score3[3];
  int text_bytes = 0;
  bool reliable = false;
  int valid_prefix = 0;
  const CLD2::CLDHints hints = {nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
  const CLD2::Language language = CLD2::ExtDetectLanguageSummaryCheckUTF8(
      sample.data(), static_cast<int>(sample.size()), /*is_plain_text=*/true, &hints, 0, top3, percent3, score3,
      nullptr, &text_bytes, &reliable, &valid_prefix);
  if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE || text_bytes <= 0) {
    return std::nullopt;
  }
  const std::string_view code = iso_code(language);
  if (code.empty()) return std::nullopt;

  const int percent = top3[0] == language ? percent3[0] : 0;
  const double share = std::clamp(percent, 0, 100) / 100.0;
  const double evidence = 1.0 - std::exp(-static_cast<double>(text_bytes) / 20.0);
  const double agreement = reliable ? 1.0 : 0.5;
  const double confidence = std::clamp(share * evidence * agreement, 0.0, 1.0);
  return LanguageGuess{code, confidence};
}

}  // namespace quarnex_core::text

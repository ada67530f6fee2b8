// ICU-backed Unicode services for description shortening. Boundaries run ICU's
// rule-based sentence and word iterators (the default UAX #29 rules of the root
// locale) over the UTF-8 text in place through a UText, so they come back as byte
// offsets without any conversion to UTF-16.
#include "provider/truncate_unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>

namespace quarnex_core::provider::unicode {
namespace {

enum class BoundaryKind { Sentence, Word };

icu::BreakIterator* iterator_for(BoundaryKind kind) {
  // Building an iterator loads and compiles rules; keep one of each per thread.
  thread_local std::unique_ptr<icu::BreakIterator> sentence, word;
  std::unique_ptr<icu::BreakIterator>& slot = kind == BoundaryKind::Sentence ? sentence : word;
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(kind == BoundaryKind::Sentence
                   ? icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status)
                   : icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) slot.reset();
  }
  return slot.get();
}

std::vector<size_t> boundaries(std::string_view text, BoundaryKind kind) {
  std::vector<size_t> out{0};
  icu::BreakIterator* it = text.empty() ? nullptr : iterator_for(kind);
  if (it) {
    // The iterator keeps its own copy of the UText header and reads `text` in place;
    // it is only used again after the next setText.
    UText ut = UTEXT_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_SUCCESS(status)) it->setText(&ut, status);
    if (U_SUCCESS(status)) {
      for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
        const auto pos = static_cast<size_t>(b);
        if (pos > out.back() && pos < text.size()) out.push_back(pos);
      }
    }
    utext_close(&ut);
  }
  if (text.size() > out.back()) out.push_back(text.size());
  return out;
}

}  // namespace

Step step_at(std::string_view text, size_t pos) {
  const auto b0 = static_cast<uint8_t>(text[pos]);
  if (b0 < 0x80) return {b0, 1};
  size_t length;
  char32_t c;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (pos + length > text.size()) return {0xFFFD, 1};
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<uint8_t>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0xFFFD, 1};
  return {c, length};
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

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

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

std::vector<size_t> sentence_boundaries(std::string_view text) {
  return boundaries(text, BoundaryKind::Sentence);
}

std::vector<size_t> word_boundaries(std::string_view text) { return boundaries(text, BoundaryKind::Word); }

}  // namespace quarnex_core::provider::unicode

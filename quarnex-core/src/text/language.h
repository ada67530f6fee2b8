// Natural-language identification: which language a text is written in, and how sure
// that answer is.
//
// Backed by CLD2 (Compact Language Detector 2). At most the first 8192 bytes of the
// text are read, cut back to a character boundary. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quarnex_core::text {

// The largest prefix of a text that identification reads.
inline constexpr size_t LANGUAGE_SAMPLE_BYTES = 8192;

struct LanguageGuess {
  // ISO 639-1 code where the language has one ("en", "de", "zh", "ja", "no", "bn"),
  // otherwise CLD2's own code for it. Points to static storage.
  std::string_view code;
  // How sure the identification is, in [0, 1]; see language.cc for how it is derived.
  double confidence;
};

// The language of the text, or nothing when no language can be told (empty text,
// digits and punctuation only, or text the detector does not recognise).
std::optional<LanguageGuess> identify_language(std::string_view text);

}  // namespace quarnex_core::text

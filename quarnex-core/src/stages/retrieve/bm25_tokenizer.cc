// Stemming is Snowball's published algorithms (libstemmer). Stop words come from the
// engine's stopwords-iso lists; Norwegian and Tamil have no list there, and for them
// no word is dropped (an English list would remove real words of those languages).
#include "stages/retrieve/bm25_tokenizer.h"

#include <libstemmer.h>

#include <array>
#include <utility>

#include "text/case_map.h"
#include "text/language.h"
#include "text/word_break.h"

namespace quarnex_core::stages::retrieve {
namespace {

// The identifier must be strictly more sure than this; a guess at exactly 0.9 falls back to
// English.
constexpr double MIN_LANGUAGE_CONFIDENCE = 0.9;

struct StemmerLanguage {
  std::string_view code;
  const char* algorithm;
};

// Looked up by a linear scan that returns the first entry whose code matches.
constexpr std::array<StemmerLanguage, 17> STEMMER_LANGUAGES{{
    {"ar", "arabic"},
    {"da", "danish"},
    {"de", "german"},
    {"el", "greek"},
    {"en", "english"},
    {"es", "spanish"},
    {"fr", "french"},
    {"hu", "hungarian"},
    {"it", "italian"},
    {"nl", "dutch"},
    {"no", "norwegian"},
    {"pt", "portuguese"},
    {"ro", "romanian"},
    {"ru", "russian"},
    {"sv", "swedish"},
    {"ta", "tamil"},
    {"tr", "turkish"},
}};

const StemmerLanguage* find_language(std::string_view code) {
  for (const StemmerLanguage& language : STEMMER_LANGUAGES) {
    if (language.code == code) return &language;
  }
  return nullptr;
}

const text::StopwordSet& stopwords_for(std::string_view code) {
  // Used for languages with no stop-word list, so nothing is dropped; being static, its address
  // stays valid for the tokenizer that stores it.
  static const text::StopwordSet EMPTY;
  const text::StopwordList* list = text::find_stopword_list(code);
  return list == nullptr ? EMPTY : text::intern_stopwords(*list);
}

}  // namespace

std::string_view bm25_language(std::string_view text) {
  const std::optional<text::LanguageGuess> guess = text::identify_language(text);
  // No guess, a guess that is not sure enough, or a language without a stemmer all end in "en".
  if (guess && guess->confidence > MIN_LANGUAGE_CONFIDENCE) {
    if (const StemmerLanguage* language = find_language(guess->code)) return language->code;
  }
  return "en";
}

void Bm25Tokenizer::StemmerDeleter::operator()(sb_stemmer* stemmer) const { sb_stemmer_delete(stemmer); }

Bm25Tokenizer::Bm25Tokenizer(std::string_view language) {
  const StemmerLanguage* found = find_language(language);
  // An unknown code falls back to English, so `found` is never null below.
  if (found == nullptr) found = find_language("en");
  // libstemmer returns null when it cannot create the stemmer; `stem` then keeps words unchanged.
  stemmer_.reset(sb_stemmer_new(found->algorithm, "UTF_8"));
  // Takes the code from the table, not the argument, so stop words always match the stemmer that
  // was chosen.
  stopwords_ = &stopwords_for(found->code);
}

// Defaulted here, where the stemmer's deleter is defined.
Bm25Tokenizer::Bm25Tokenizer(Bm25Tokenizer&&) noexcept = default;
Bm25Tokenizer& Bm25Tokenizer::operator=(Bm25Tokenizer&&) noexcept = default;
Bm25Tokenizer::~Bm25Tokenizer() = default;

// Returns a reference to the cached stem, so each distinct word goes through the stemmer at most
// once.
const std::string& Bm25Tokenizer::stem(std::string_view word) {
  if (const auto it = stems_.find(word); it != stems_.end()) return it->second;
  std::string stemmed(word);
  // The stemmer only fails when memory runs out; the word is then kept as it is.
  if (stemmer_ != nullptr && word.size() <= static_cast<size_t>(INT32_MAX)) {
    const sb_symbol* out =
        sb_stemmer_stem(stemmer_.get(), reinterpret_cast<const sb_symbol*>(word.data()), static_cast<int>(word.size()));
    // The stemmer's output buffer belongs to the stemmer and is overwritten by its next call, so
    // it is copied immediately using sb_stemmer_length.
    if (out != nullptr)
      stemmed.assign(reinterpret_cast<const char*>(out), static_cast<size_t>(sb_stemmer_length(stemmer_.get())));
  }
  // Words left unchanged are cached too, so they are not retried.
  return stems_.emplace(std::string(word), std::move(stemmed)).first->second;
}

std::vector<std::string> Bm25Tokenizer::tokenize(std::string_view text) {
  // Lower-cases before segmenting, so stop words are matched against lower-case, unstemmed words.
  const std::string lowered = text::to_lower(text);
  std::vector<std::string> tokens;
  text::WordSegmenter segmenter(lowered);
  while (const std::optional<text::WordSegment> segment = segmenter.next()) {
    // Skips segments with no letter or digit, such as spaces and punctuation.
    if (!segment->has_alphanumeric || stopwords_->contains(segment->text)) continue;
    tokens.push_back(stem(segment->text));
  }
  return tokens;
}

}  // namespace quarnex_core::stages::retrieve

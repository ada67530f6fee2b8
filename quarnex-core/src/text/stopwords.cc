// The stop-word cache (see stopwords.h).
//
// Invariants of CACHE:
// 1. An entry maps a list's address to the set of its words; it is inserted once,
//    under the exclusive lock, and never replaced or removed.
// 2. The sets are never freed, so a reference handed out stays valid for ever.
#include "text/stopwords.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "text/language.h"

namespace quarnex_core::text {
namespace {

// Confidence the identifier must exceed before its language is used.
constexpr double kMinConfidence = 0.9;

struct StopwordCache {
  std::shared_mutex lock;
  std::unordered_map<const StopwordList*, std::unique_ptr<const StopwordSet>> sets;
};

StopwordCache& cache() {
  // Leaked on purpose: sets handed out must outlive every thread, even during exit.
  static StopwordCache* const CACHE = new StopwordCache();
  return *CACHE;
}

}  // namespace

const StopwordSet& intern_stopwords(const StopwordList& list) {
  StopwordCache& c = cache();
  {
    std::shared_lock read(c.lock);
    if (auto it = c.sets.find(&list); it != c.sets.end()) return *it->second;
  }
  std::unique_lock write(c.lock);
  if (auto it = c.sets.find(&list); it != c.sets.end()) return *it->second;
  const std::vector<std::string> words = stopword_list_words(list);
  auto set = std::make_unique<const StopwordSet>(words.begin(), words.end());
  const StopwordSet& ref = *set;
  c.sets.emplace(&list, std::move(set));
  return ref;
}

const StopwordSet& stopword_set(std::string_view text) {
  const std::optional<text::LanguageGuess> guess = text::identify_language(text);
  const std::string_view language = guess && guess->confidence > kMinConfidence ? guess->code : std::string_view("en");
  return intern_stopwords(stopword_list_for_language(language));
}

}  // namespace quarnex_core::text

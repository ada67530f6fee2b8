// The stop-word catalogue (see stopword_lists.h).
//
// The collection's JSON file ({"af":["...",...],"ar":[...],...}) is linked in whole by
// the build. Reading one list parses the file and takes that key's strings; this runs
// once per list and process (the stop-word cache keeps the sets).
#include "text/stopword_lists.h"

#include <array>

#include "json/parse.h"

extern "C" {
extern const char quarnex_stopwords_iso_json[];
extern const char quarnex_stopwords_iso_json_end[];
}

namespace quarnex_core::text {
namespace {

constexpr std::array<StopwordList, 25> LISTS = {{
    {"ar"}, {"cs"}, {"da"}, {"de"}, {"el"}, {"en"}, {"es"}, {"fi"}, {"fr"}, {"hi"}, {"hu"}, {"id"}, {"it"},
    {"ja"}, {"ko"}, {"nl"}, {"pl"}, {"pt"}, {"ro"}, {"ru"}, {"sv"}, {"tr"}, {"uk"}, {"vi"}, {"zh"},
}};

std::string_view embedded_collection() {
  return std::string_view(quarnex_stopwords_iso_json,
                          static_cast<size_t>(quarnex_stopwords_iso_json_end - quarnex_stopwords_iso_json));
}

}  // namespace

std::span<const StopwordList> stopword_lists() { return LISTS; }

const StopwordList* find_stopword_list(std::string_view code) {
  for (const StopwordList& list : LISTS) {
    if (list.code == code) return &list;
  }
  return nullptr;
}

const StopwordList& stopword_list_for_language(std::string_view language) {
  const StopwordList* list = find_stopword_list(language);
  return list != nullptr ? *list : *find_stopword_list("en");
}

std::vector<std::string> stopword_list_words(const StopwordList& list) {
  std::vector<std::string> words;
  Result<json::Value> collection = json::parse(embedded_collection());
  if (!collection.ok()) return words;
  const json::Value* array = collection->get(list.code);
  if (array == nullptr || !array->is_array()) return words;
  for (const json::Value& word : array->as_array()) {
    if (word.is_string()) words.push_back(word.as_string());
  }
  return words;
}

}  // namespace quarnex_core::text

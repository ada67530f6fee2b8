// Stop-word lists, the language-to-list choice and the shared cache.
#include "text/stopwords.h"

#include <gtest/gtest.h>

#include <barrier>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "text/stopword_lists.h"

namespace quarnex_core::text {
namespace {

// The expected size of each list, by code. Both the raw word list and the interned set must have
// this size, so interning must lose no entry.
TEST(StopwordLists, SizesIdentifyTheCollection) {
  const std::map<std::string, size_t> want = {
      {"ar", 480}, {"cs", 423}, {"da", 170}, {"de", 620}, {"el", 847}, {"en", 1298}, {"es", 732},
      {"fi", 847}, {"fr", 691}, {"hi", 225}, {"hu", 789}, {"id", 758}, {"it", 632},  {"ja", 134},
      {"ko", 679}, {"nl", 413}, {"pl", 329}, {"pt", 560}, {"ro", 434}, {"ru", 559},  {"sv", 418},
      {"tr", 504}, {"uk", 73},  {"vi", 645}, {"zh", 794},
  };
  // If the counts differ, a list exists without a row in want, or the reverse. ASSERT stops the
  // test here, before the loop.
  ASSERT_EQ(stopword_lists().size(), want.size());
  for (const StopwordList& list : stopword_lists()) {
    // Every failure inside this iteration is tagged with the list code.
    SCOPED_TRACE(std::string(list.code));
    // ASSERT ends the test before want.at, which would throw for a code missing from the table.
    ASSERT_TRUE(want.contains(std::string(list.code)));
    EXPECT_EQ(stopword_list_words(list).size(), want.at(std::string(list.code)));
    EXPECT_EQ(intern_stopwords(list).size(), want.at(std::string(list.code)));
  }
}

// Membership is checked with both a C string and a string_view, so the set must accept either key
// type. The "compress" check shows that an ordinary word is absent.
TEST(StopwordLists, WordsAreDecoded) {
  const StopwordSet& en = intern_stopwords(*find_stopword_list("en"));
  EXPECT_TRUE(en.contains("the"));
  EXPECT_TRUE(en.contains(std::string_view("because")));
  EXPECT_FALSE(en.contains("compress"));
  // The Korean list holds the two escaped entries of the file: a quotation mark and a
  // backslash.
  const StopwordSet& ko = intern_stopwords(*find_stopword_list("ko"));
  EXPECT_TRUE(ko.contains("\""));
  EXPECT_TRUE(ko.contains("\\"));
  const StopwordSet& ru = intern_stopwords(*find_stopword_list("ru"));
  EXPECT_TRUE(ru.contains("\xD0\xB8"));  // и
}

// A code with a list of its own maps to that list. Every other code, including the empty one and
// unknown ones, falls back to the en list. find_stopword_list gives no such fallback and returns
// nullptr for "no".
TEST(StopwordLists, LanguageTable) {
  EXPECT_EQ(stopword_list_for_language("de").code, "de");
  EXPECT_EQ(stopword_list_for_language("zh").code, "zh");
  for (const char* other : {"en", "bn", "no", "bg", "he", "fa", "sk", "ca", "", "xx"}) {
    EXPECT_EQ(stopword_list_for_language(other).code, "en") << other;
  }
  EXPECT_EQ(find_stopword_list("no"), nullptr);
}

// Returns the address of the interned set, so tests compare identity, not contents. It
// dereferences the result of find_stopword_list, so code must name a language that has a list.
const StopwordSet* list_set(const char* code) { return &intern_stopwords(*find_stopword_list(code)); }

// The expected results show that only some texts get their own language's list. Text in a language
// without a list, text without letters, empty text and even a short German sentence all get the en
// list.
TEST(StopwordSet, ChoosesByConfidentLanguage) {
  struct Case {
    const char* name;
    std::string text;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"german",
       "Die Bundesregierung hat heute beschlossen, die F\xC3\xB6rderung f\xC3\xBCr "
       "erneuerbare Energien deutlich zu erh\xC3\xB6hen. Das wurde nach langen "
       "Verhandlungen im Kabinett entschieden.",
       "de"},
      {"short german", "Ja, das ist gut so.", "en"},
      {"norwegian",
       "Regjeringen har i dag besluttet \xC3\xA5 \xC3\xB8ke st\xC3\xB8tten til fornybar "
       "energi betydelig. Dette ble bestemt etter lange forhandlinger i statsr\xC3\xA5"
       "det.",
       "en"},
      {"bengali",
       "\xE0\xA6\x86\xE0\xA6\x9C \xE0\xA6\xB8\xE0\xA6\xB0\xE0\xA6\x95\xE0\xA6\xBE\xE0\xA6"
       "\xB0 \xE0\xA6\x8F\xE0\xA6\x95\xE0\xA6\x9F\xE0\xA6\xBF \xE0\xA6\xA8\xE0\xA6\xA4\xE0"
       "\xA7\x81\xE0\xA6\xA8 \xE0\xA6\xAA\xE0\xA7\x87\xE0\xA6\xA8\xE0\xA6\xB6\xE0\xA6\xA8 "
       "\xE0\xA6\xB8\xE0\xA6\x82\xE0\xA6\xB8\xE0\xA7\x8D\xE0\xA6\x95\xE0\xA6\xBE\xE0\xA6\xB0 "
       "\xE0\xA6\x98\xE0\xA7\x8B\xE0\xA6\xB7\xE0\xA6\xA3\xE0\xA6\xBE \xE0\xA6\x95\xE0\xA6\xB0"
       "\xE0\xA7\x87\xE0\xA6\x9B\xE0\xA7\x87\xE0\xA5\xA4",
       "en"},
      {"empty", "", "en"},
      {"digits only", "123 456 789", "en"},
  };
  // Addresses are compared, so each choice, the fallback included, must return the one shared set,
  // not an equal copy.
  for (const Case& c : cases) EXPECT_EQ(&stopword_set(c.text), list_set(c.want)) << c.name;
}

// The first 8192 bytes are English and another script follows, repeated 2000 times. Because the
// result is still en, bytes past the limit do not affect the choice, however much they outweigh
// the start.
TEST(StopwordSet, OnlyTheFirst8192BytesDecide) {
  std::string text;
  while (text.size() < 8192) text += "The committee reviewed the annual budget and approved it. ";
  // The cut makes the English part exactly 8192 bytes, so the other text starts right at the
  // limit.
  text.resize(8192);
  for (int k = 0; k < 2000; ++k) {
    text +=
        "\xD0\x9F\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB8\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C\xD1\x81\xD1"
        "\x82\xD0\xB2\xD0\xBE \xD0\xBE\xD0\xB1\xD1\x8A\xD1\x8F\xD0\xB2\xD0\xB8\xD0\xBB\xD0\xBE. ";
  }
  EXPECT_EQ(&stopword_set(text), list_set("en"));
}

TEST(StopwordCache, ConcurrentFirstUseBuildsOneSet) {
  // Every thread asks for every list at the same moment, each in its own order; all
  // must get the same set object for a list. ctest runs each test in a process of its
  // own, so there the barrier makes this the lists' first, concurrent use.
  constexpr int kThreads = 8;
  const auto lists = stopword_lists();
  // seen[t][k] is the set address that thread t got for list k. Each thread writes only its own
  // row, so no element is written by two threads.
  std::vector<std::vector<const StopwordSet*>> seen(kThreads, std::vector<const StopwordSet*>(lists.size()));
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Every thread blocks here until all kThreads have arrived, so the first intern_stopwords
      // calls overlap.
      start.arrive_and_wait();
      for (size_t k = 0; k < lists.size(); ++k) {
        // Thread t starts at list 3t mod n and visits every list once. The threads therefore first
        // touch different lists, and each list is still reached by all of them.
        const size_t index = (k + static_cast<size_t>(t) * 3) % lists.size();
        seen[t][index] = &intern_stopwords(lists[index]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t k = 0; k < lists.size(); ++k) {
    // Every thread must have seen the same address for a list, and a later call with no contention
    // must return that address too.
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][k], seen[0][k]) << lists[k].code;
    EXPECT_EQ(seen[0][k], &intern_stopwords(lists[k]));
  }
}

}  // namespace
}  // namespace quarnex_core::text

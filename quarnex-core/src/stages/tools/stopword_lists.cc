// The stop-word catalogue (see stopword_lists.h).
//
// The collection's JSON file ({"af":["...",...],"ar":[...],...}) is linked in whole by
// the build. Reading one list scans the top-level object for its key and decodes that
// array's strings; the reader accepts exactly the JSON subset the file uses (an object
// of arrays of strings, any escape) and stops at anything else, so a damaged file
// yields fewer words, never a crash.
#include "stages/tools/stopword_lists.h"

#include <array>
#include <cstdint>

extern "C" {
// The embedded JSON runs from the first symbol up to the second; embedded_collection subtracts the
// two to get its length, so no terminating zero is relied on.
extern const char quarnex_stopwords_iso_json[];
extern const char quarnex_stopwords_iso_json_end[];
}

namespace quarnex_core::stages::tools {
namespace {

// stopword_lists() returns the lists in this order. Each code is also the key looked up in the
// JSON, so a code with no key there yields an empty word list.
constexpr std::array<StopwordList, 25> LISTS = {{
    {"ar"}, {"cs"}, {"da"}, {"de"}, {"el"}, {"en"}, {"es"}, {"fi"}, {"fr"},
    {"hi"}, {"hu"}, {"id"}, {"it"}, {"ja"}, {"ko"}, {"nl"}, {"pl"}, {"pt"},
    {"ro"}, {"ru"}, {"sv"}, {"tr"}, {"uk"}, {"vi"}, {"zh"},
}};

// A view over the linked data, which lives as long as the program, so callers may keep it.
std::string_view embedded_collection() {
  return std::string_view(quarnex_stopwords_iso_json,
                          static_cast<size_t>(quarnex_stopwords_iso_json_end - quarnex_stopwords_iso_json));
}

// A forward-only reader: pos_ never moves back, so each read_list call needs a fresh reader, and
// stopword_list_words builds one per call.
class CollectionReader {
 public:
  explicit CollectionReader(std::string_view json) : s_(json) {}

  // Decodes the array under `key` into `out`; false when the key is absent or the
  // text is malformed.
  bool read_list(std::string_view key, std::vector<std::string>& out) {
    // Every lookup rescans from the top of the object. The arrays of other keys are parsed in full
    // and dropped, so the cost grows with the key's place in the file.
    skip_space();
    if (!consume('{')) return false;
    std::string name;
    while (true) {
      skip_space();
      name.clear();
      if (!read_string(name)) return false;
      skip_space();
      if (!consume(':')) return false;
      skip_space();
      if (!consume('[')) return false;
      // With duplicate keys, the first one wins, because the function returns right after reading
      // it.
      const bool wanted = name == key;
      std::string word;
      skip_space();
      // An empty array "[]" closes here and leaves `out` untouched.
      if (!consume(']')) {
        while (true) {
          skip_space();
          word.clear();
          if (!read_string(word)) return false;
          // Words are appended as they are decoded, so an error partway through the array leaves
          // the earlier words in `out`.
          if (wanted) out.push_back(word);
          skip_space();
          if (consume(']')) break;
          if (!consume(',')) return false;
        }
      }
      if (wanted) return true;
      skip_space();
      // When the key is absent, this fails on the closing '}' after the last array, so the result
      // is false and nothing was appended.
      if (!consume(',')) return false;
    }
  }

 private:
  // Skips only the four JSON whitespace bytes; any other byte stops the skip and is left for the
  // caller's check.
  void skip_space() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) {
      ++pos_;
    }
  }
  bool consume(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool read_hex4(uint32_t& value) {
    // pos_ never passes s_.size(), so the subtraction cannot wrap.
    if (s_.size() - pos_ < 4) return false;
    value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  // Example: U+00E9 takes the two-byte branch and gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
  static void append_utf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  bool read_string(std::string& out) {
    if (!consume('"')) return false;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return true;
      // Unescaped bytes, including each byte of a multi-byte UTF-8 character, are copied
      // unchanged.
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) return false;
      const char e = s_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': out.push_back(e); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t c1;
          if (!read_hex4(c1)) return false;
          if (c1 >= 0xD800 && c1 <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            uint32_t c2;
            if (!read_hex4(c2) || c2 < 0xDC00 || c2 > 0xDFFF) return false;
            c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          } else if (c1 >= 0xD800 && c1 <= 0xDFFF) {
            // A lone surrogate becomes U+FFFD, so `out` never holds an encoded surrogate.
            c1 = 0xFFFD;
          }
          append_utf8(c1, out);
          break;
        }
        // Any other escape letter ends the read as malformed.
        default: return false;
      }
    }
    // The text ended inside the string, before a closing quote.
    return false;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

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
  // "en" is in LISTS, so the fallback always dereferences a list. Codes are compared exactly, so
  // any unknown or differently cased code gets English.
  return list != nullptr ? *list : *find_stopword_list("en");
}

std::vector<std::string> stopword_list_words(const StopwordList& list) {
  std::vector<std::string> words;
  // The result of read_list is ignored: an absent key or a damaged file just yields the words
  // gathered so far, possibly none.
  CollectionReader(embedded_collection()).read_list(list.code, words);
  return words;
}

}  // namespace quarnex_core::stages::tools

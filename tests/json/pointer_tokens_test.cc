// Reading pointers into reference tokens and building them back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/pointer.h"

namespace quarnex_core::json {
namespace {

using Tokens = std::vector<std::string>;

// Tests RFC 6901 pointer tokens. split_pointer turns a pointer into unescaped tokens, or nullopt
// when it is malformed; PointerTokens reads the tokens one at a time, and join_pointer escapes
// them back. The cases fix how empty tokens, the two escapes and bad escapes behave, and check
// that splitting a joined pointer returns the original tokens.
TEST(JsonPointerTokens, SplitsIntoUnescapedTokens) {
  struct Case {
    const char* name;
    std::string pointer;
    std::optional<Tokens> want;  // nothing: malformed
  };
  // ~0 is decoded before the character after it is read, so /~01 yields ~1 and not a slash. Only
  // ~0 and ~1 are accepted as escapes.
  const Case cases[] = {
      {"empty pointer is the root", "", Tokens{}},
      {"lone slash is one empty token", "/", Tokens{""}},
      {"plain tokens", "/messages/2/content", Tokens{"messages", "2", "content"}},
      {"trailing slash adds an empty token", "/a/", Tokens{"a", ""}},
      {"two slashes in a row", "/a//b", Tokens{"a", "", "b"}},
      {"tilde one is a slash", "/a~1b", Tokens{"a/b"}},
      {"tilde zero is a tilde", "/m~0n", Tokens{"m~n"}},
      {"tilde zero one is not a slash", "/~01", Tokens{"~1"}},
      {"tilde one zero", "/~10", Tokens{"/0"}},
      {"escapes across tokens", "/~0/~1/x", Tokens{"~", "/", "x"}},
      {"multi-byte text", "/caf\xC3\xA9", Tokens{"caf\xC3\xA9"}},
      {"no leading slash", "messages/0", std::nullopt},
      {"tilde at the end", "/a~", std::nullopt},
      {"tilde two", "/a~2b", std::nullopt},
      {"tilde slash", "/a~/b", std::nullopt},
      {"bad escape after good tokens", "/a/b/~x", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_pointer(c.pointer), c.want) << c.name;
  }
}

TEST(JsonPointerTokens, ReaderStopsAtTheFirstMalformedToken) {
  // The reader yields "ok", then fails on ~9. After that valid() is false and every later next
  // call keeps failing.
  PointerTokens reader("/ok/~9/never");
  std::string token;
  ASSERT_TRUE(reader.next(token));
  EXPECT_EQ(token, "ok");
  EXPECT_EQ(reader.rest(), "/~9/never");
  EXPECT_FALSE(reader.next(token));
  EXPECT_FALSE(reader.valid());
  EXPECT_FALSE(reader.next(token));

  // rest() is the unread text from the next slash on. After the last token, next returns false
  // while valid() stays true.
  PointerTokens plain("/a/b");
  ASSERT_TRUE(plain.next(token));
  EXPECT_EQ(plain.rest(), "/b");
  ASSERT_TRUE(plain.next(token));
  EXPECT_EQ(plain.rest(), "");
  EXPECT_FALSE(plain.next(token));
  EXPECT_TRUE(plain.valid());
}

TEST(JsonPointerTokens, JoinEscapesAndRoundTrips) {
  struct Case {
    const char* name;
    Tokens tokens;
    std::string want;
  };
  const Case cases[] = {
      {"no tokens is the root", {}, ""},
      {"one empty token", {""}, "/"},
      {"plain", {"messages", "0", "content"}, "/messages/0/content"},
      {"slash and tilde", {"a/b", "m~n"}, "/a~1b/m~0n"},
      {"tilde before one stays apart", {"~1"}, "/~01"},
      {"empty last token", {"a", ""}, "/a/"},
  };
  for (const Case& c : cases) {
    const std::string joined = join_pointer(c.tokens);
    EXPECT_EQ(joined, c.want) << c.name;
    // Joining and then splitting returns the same tokens, empty ones included.
    EXPECT_EQ(split_pointer(joined), c.tokens) << c.name;
  }
}

}  // namespace
}  // namespace quarnex_core::json

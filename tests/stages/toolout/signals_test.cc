// The strong failure signal, including where Unicode word boundaries matter.
#include <gtest/gtest.h>

#include "stages/toolout/signals.h"

namespace quarnex_core::stages::toolout {
namespace {

TEST(Signals, StrongFailureWords) {
  struct Case {
    const char* text;
    bool want;
  };
  const Case cases[] = {
      {"Error: file not found", true},
      {"test panicked at src/lib.rs", true},
      {"Traceback (most recent call last):", true},
      {"not ok 3 - parses input", true},
      {"AssertionError: expected 2", false},  // one word: no boundary after "assertion"
      {"assertion failed", true},
      {"3 failures", true},  // the bare "failure" alternative needs no boundary
      {"errors were ignored", false},
      {"terror", false},
      {"all tests passed", false},
      {"éerror", false},
      {"ошибка: error", true},
  };
  for (const Case& c : cases) EXPECT_EQ(STRONG->is_match(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quarnex_core::stages::toolout

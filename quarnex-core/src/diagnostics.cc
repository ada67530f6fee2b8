/*
 * Builds each diagnostic text in one buffer and sends it to standard error in a single write with
 * a flush.
 */
#include "diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace quarnex_core::diagnostics {
namespace {

void write_whole(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void write_warning(std::string_view message) {
  std::string line = "quarnex: ";
  line += message;
  line += '\n';
  write_whole(line);
}

void write_formatted(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list again;
  // The first vsnprintf only measures and uses up `args`, so this copy drives the real second
  // pass; an empty or failed format writes nothing.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  if (size > 0) {
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), pattern, again);
    text.resize(static_cast<size_t>(size));
    write_whole(text);
  }
  va_end(again);
}

}  // namespace quarnex_core::diagnostics

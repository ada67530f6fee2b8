// ASCII-only case folding, for the names and keywords the engine matches without
// regard to case (configuration keys, modes, model names, markers). Bytes outside
// A-Z, including every byte of a multi-byte character, are left as they are.
//
// Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quarnex_core::text {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// True when `a` and `b` are equal once ASCII letters are lowered.
inline bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace quarnex_core::text

#include "stages/toolout/normalize.h"

#include "stages/regex/regex.h"

namespace quarnex_core::stages::toolout::normalize {
namespace {

// CSI sequences, OSC sequences (ended by BEL or ST) and two-byte escapes.
constinit regex::LazyRegex ANSI("\\x1b\\[[0-9;?]*[ -/]*[@-~]|\\x1b\\][^\\x07\\x1b]*(?:\\x07|\\x1b\\\\)|\\x1b[@-Z\\\\-_]");

}  // namespace

std::pair<std::string, bool> normalize(std::string_view text) {
  if (text.find_first_of("\x1b\r") == std::string_view::npos) return {std::string(text), false};
  const std::string stripped = ANSI->replace_all(text, [](const regex::Match&) { return std::string(); });
  std::string out;
  out.reserve(stripped.size());
  size_t start = 0;
  while (true) {
    size_t end = stripped.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = stripped.size();
    std::string_view line(stripped.data() + start, end - start);
    // A CRLF ending is a plain line break, not an overwrite of the whole line.
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const size_t cr = line.rfind('\r'); cr != std::string_view::npos) line.remove_prefix(cr + 1);
    out.append(line);
    if (last) break;
    out.push_back('\n');
    start = end + 1;
  }
  const bool changed = out != text;
  return {std::move(out), changed};
}

}  // namespace quarnex_core::stages::toolout::normalize

#include "stages/toolout/normalize.h"

#include "stages/regex/regex.h"

namespace quarnex_core::stages::toolout::normalize {
namespace {

// CSI sequences, OSC sequences (ended by BEL or ST) and two-byte escapes.
constinit regex::LazyRegex ANSI(
    "\\x1b\\[[0-9;?]*[ -/]*[@-~]|\\x1b\\][^\\x07\\x1b]*(?:\\x07|\\x1b\\\\)|\\x1b[@-Z\\\\-_]");

}  // namespace

std::pair<std::string, bool> normalize(std::string_view text) {
  if (text.find_first_of("\x1b\r") == std::string_view::npos) return {std::string(text), false};
  const std::string stripped = ANSI->replace_all(text, [](const regex::Match&) { return std::string(); });
  // Text without any line feed uses bare carriage returns as its line breaks (classic
  // Mac line endings); there nothing is overwritten.
  const bool cr_breaks = stripped.find('\n') == std::string::npos;
  std::string out;
  out.reserve(stripped.size());
  size_t start = 0;
  while (true) {
    size_t end = stripped.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = stripped.size();
    std::string_view line(stripped.data() + start, end - start);
    // A carriage return ending the line (CRLF) or the text is a plain line break, not
    // an overwrite of the whole line.
    const bool broken = !line.empty() && line.back() == '\r';
    if (broken) line.remove_suffix(1);
    if (cr_breaks) {
      for (char c : line) out.push_back(c == '\r' ? '\n' : c);
    } else if (const size_t cr = line.rfind('\r'); cr != std::string_view::npos) {
      out.append(line.substr(cr + 1));
    } else {
      out.append(line);
    }
    if (last) {
      if (broken) out.push_back('\n');
      break;
    }
    out.push_back('\n');
    start = end + 1;
  }
  const bool changed = out != text;
  return {std::move(out), changed};
}

}  // namespace quarnex_core::stages::toolout::normalize

/*
 * Builds one text line per proxied request from a RequestRecord, and supplies a sink that writes
 * such lines to standard error after the prefix "quarnex proxy: ".
 */
#include "access_log.h"

#include <unistd.h>

#include <cstdio>

namespace quarnex_proxy {
namespace {

std::string fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

// Model names come from request bodies: keep them short and printable.
std::string printable(const std::string& text) {
  std::string out;
  // Cuts the text to its first 80 bytes and replaces control bytes below 0x20 and DEL with '?'.
  // Bytes at or above 0x80 pass unchanged.
  for (char c : text.substr(0, 80)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  return out;
}

}  // namespace

std::string format_request_line(const RequestRecord& r) {
  std::string line = r.method + " " + r.route;
  if (r.model) line += " model=" + printable(*r.model);
  if (r.counted) {
    line += " tokens=" + std::to_string(r.tokens_before) + "->" + std::to_string(r.tokens_after);
    // Percentage of tokens removed: 200 before and 150 after gives 25.0. Zero before gives 0
    // instead of dividing by zero, and more tokens after than before gives a negative value.
    const double saved = r.tokens_before == 0
                             ? 0.0
                             : 100.0 * (static_cast<double>(r.tokens_before) - static_cast<double>(r.tokens_after)) /
                                   static_cast<double>(r.tokens_before);
    line += " saved=" + fixed(saved, 1) + "%";
    line += " compress=" + fixed(r.compress_ms, 1) + "ms";
  }
  line += r.from_upstream ? " upstream=" : " status=";
  // A status of 0 means no response was sent and prints as "-".
  line += r.status == 0 ? std::string("-") : std::to_string(r.status);
  line += " total=" + fixed(r.total_ms, 1) + "ms";
  if (!r.note.empty()) line += " (" + printable(r.note) + ")";
  return line;
}

LogSink stderr_log_sink() {
  return [](const std::string& line) {
    std::string out = "quarnex proxy: " + line + "\n";
    size_t done = 0;
    while (done < out.size()) {
      // Loops over partial writes until the whole line is out; an error or a zero-byte write drops
      // the rest of the line.
      ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  };
}

}  // namespace quarnex_proxy

// One line per proxied request on standard error: route, model, tokens before and
// after with the saving, compression time, upstream status, total time, and why the
// body passed unchanged. Never a key, a header value or body text. The sink writes each
// line in one call, so lines of concurrent requests never interleave; thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quarnex_proxy {

struct RequestRecord {
  std::string method;
  std::string route;  // "openai.chat", ..., "forward", "health"
  std::optional<std::string> model;
  bool counted = false;
  uint64_t tokens_before = 0;
  uint64_t tokens_after = 0;
  double compress_ms = 0;
  unsigned status = 0;         // the status the client got; 0 when none was sent
  bool from_upstream = false;  // the status came from the upstream
  double total_ms = 0;
  std::string note;  // why the body went unchanged, or what failed
};

std::string format_request_line(const RequestRecord& record);

using LogSink = std::function<void(const std::string& line)>;

// Writes "quarnex proxy: " lines to standard error in one write each.
LogSink stderr_log_sink();

}  // namespace quarnex_proxy

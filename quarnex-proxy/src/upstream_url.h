// Where requests of one provider go: an http:// or https:// base URL split into its
// parts, and the host:port form used for listening addresses. Plain values; parsing is
// pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace quarnex_proxy {

struct UpstreamUrl {
  bool tls = false;
  std::string host;         // without brackets for IPv6 literals
  uint16_t port = 0;        // the scheme's default when the URL names none
  std::string path_prefix;  // "" or "/something" without a trailing "/"

  // "host" or "host:port" (the port only when it is not the scheme's default), as the
  // Host header and CONNECT want it; IPv6 literals in brackets.
  std::string authority() const;
  std::string text() const;  // the URL back as text
};

// Accepts "http://HOST[:PORT][/PATH]" and "https://..."; anything else (another scheme,
// user info, a query, an empty host, a bad port) is an error naming the text.
quarnex_core::Result<UpstreamUrl> parse_upstream_url(std::string_view text);

struct HostPort {
  std::string host;
  uint16_t port = 0;
};

// "HOST:PORT" or "[V6]:PORT"; port 0 is allowed (the system picks one).
quarnex_core::Result<HostPort> parse_host_port(std::string_view text);

}  // namespace quarnex_proxy

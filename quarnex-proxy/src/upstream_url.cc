/*
 * Parses upstream base URLs and listening addresses into plain values, and turns a parsed URL back
 * into text. Both parsers share three helpers: split_authority separates host from port, with
 * brackets for IPv6 literals; is_host_text refuses blanks, control bytes, non-ASCII and URL
 * delimiters; parse_port checks the decimal range. parse_upstream_url also strips the scheme,
 * trims trailing slashes from the path and fills in the scheme's default port. authority() and
 * text() re-bracket IPv6 hosts and leave out a default port.
 */
#include "upstream_url.h"

#include <charconv>

namespace quarnex_proxy {
namespace {

using quarnex_core::Error;
using quarnex_core::Result;

std::optional<uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit, so the end check refuses trailing text such as "80x".
  // Empty text is checked explicitly. Values over 65535, or too large for unsigned, fail before
  // the narrowing cast.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

// Splits "host[:port]" or "[v6][:port]"; `port` stays empty when absent.
bool split_authority(std::string_view authority, std::string_view& host, std::string_view& port, bool& has_port) {
  has_port = false;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // For "[::1]:8080", close is 4, host is "::1" and rest is ":8080". An empty "[]" passes here
    // but fails later in is_host_text.
    host = authority.substr(1, close - 1);
    std::string_view rest = authority.substr(close + 1);
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    port = rest.substr(1);
    has_port = true;
    return true;
  }
  // Without a colon the whole text is the host and port is left untouched, so callers must test
  // has_port rather than an empty port. "host:" sets has_port with an empty port, which parse_port
  // refuses.
  size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) {
    host = authority;
    return true;
  }
  if (authority.find(':') != colon) return false;  // a bare IPv6 literal needs brackets
  host = authority.substr(0, colon);
  port = authority.substr(colon + 1);
  has_port = true;
  return true;
}

bool is_host_text(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes at or below space cover controls and blanks, 0x7f and above cover DEL and all
    // non-ASCII. '@' refuses user info such as "u@host".
    if (u <= 0x20 || u >= 0x7f || c == '/' || c == '?' || c == '#' || c == '@') return false;
  }
  return true;
}

// A colon can only reach a parsed host from an IPv6 literal, because split_authority refuses
// unbracketed colons; "::1" becomes "[::1]".
std::string bracketed(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

}  // namespace

std::string UpstreamUrl::authority() const {
  const uint16_t default_port = tls ? 443 : 80;
  std::string out = bracketed(host);
  // https with port 8443 gives "host:8443", while https with port 443 gives just "host".
  if (port != default_port) out += ":" + std::to_string(port);
  return out;
}

std::string UpstreamUrl::text() const { return std::string(tls ? "https://" : "http://") + authority() + path_prefix; }

Result<UpstreamUrl> parse_upstream_url(std::string_view text) {
  const Error bad("invalid upstream URL '" + std::string(text) +
                  "' (expected http://HOST[:PORT][/PATH] or https://...)");
  UpstreamUrl url;
  std::string_view rest;
  if (text.starts_with("http://")) {
    rest = text.substr(7);
  } else if (text.starts_with("https://")) {
    url.tls = true;
    rest = text.substr(8);
  } else {
    return bad;
  }
  // When there is no slash, find returns npos, substr(0, npos) keeps the whole rest as authority,
  // and the path stays empty.
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (path.find_first_of("?# ") != std::string_view::npos) return bad;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);

  std::string_view host, port;
  bool has_port = false;
  if (!split_authority(authority, host, port, has_port) || !is_host_text(host)) return bad;
  url.host = std::string(host);
  url.port = url.tls ? 443 : 80;
  if (has_port) {
    std::optional<uint16_t> p = parse_port(port);
    // Port 0 is refused for an upstream, unlike in parse_host_port, which allows it for listening.
    if (!p || *p == 0) return bad;
    url.port = *p;
  }
  url.path_prefix = std::string(path);
  return url;
}

Result<HostPort> parse_host_port(std::string_view text) {
  const Error bad("invalid listening address '" + std::string(text) + "' (expected HOST:PORT)");
  std::string_view host, port;
  bool has_port = false;
  // A port is required here: "localhost" alone passes split_authority but fails on has_port.
  if (!split_authority(text, host, port, has_port) || !has_port || !is_host_text(host)) return bad;
  std::optional<uint16_t> p = parse_port(port);
  if (!p) return bad;
  return HostPort{std::string(host), *p};
}

}  // namespace quarnex_proxy

/*
 * Decides whether a request may reach the proxy's own pages by comparing the configured token
 * first with a Bearer token from the Authorization header, then with the `token` query parameter.
 * Both comparisons go through same_secret, which compares SHA-256 digests instead of the raw
 * texts.
 */
#include "access_token.h"

#include <openssl/crypto.h>

#include "content_digest.h"

namespace quarnex_proxy {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The token of "Bearer TOKEN" (scheme in any case, spaces around the token ignored).
std::optional<std::string_view> bearer_token(std::string_view authorization) {
  constexpr std::string_view SCHEME = "bearer ";
  if (authorization.size() < SCHEME.size()) return std::nullopt;
  for (size_t i = 0; i < SCHEME.size(); ++i) {
    const char c = authorization[i];
    // Lower-cases ASCII letters only, so "BEARER ", "Bearer " and "bearer " all match. The space
    // belongs to the scheme, so "Bearer" alone is too short.
    if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != SCHEME[i]) return std::nullopt;
  }
  std::string_view token = authorization.substr(SCHEME.size());
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  return token;
}

}  // namespace

bool same_secret(std::string_view a, std::string_view b) {
  const std::string da = sha256(a);
  const std::string db = sha256(b);
  // An empty digest means hashing failed, and it counts as a mismatch even when both digests are
  // empty.
  return da.size() == db.size() && !da.empty() && CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

std::optional<std::string> query_parameter(std::string_view target, std::string_view name) {
  target = target.substr(0, target.find('#'));
  const size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    // Names are compared without decoding, and the first match wins. A parameter without '=' gives
    // an empty value, and "?a=1&token=x%20y&token=z" gives "x y".
    if (pair.substr(0, eq) == name) return percent_decoded(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

Access check_access(bool token_required, const std::optional<std::string>& token, std::string_view authorization,
                    std::string_view target) {
  if (!token_required) return Access::Open;
  // An empty configured token counts as none, so an empty token sent with a request can never
  // match it.
  if (!token || token->empty()) return Access::NoTokenConfigured;
  if (const std::optional<std::string_view> sent = bearer_token(authorization)) {
    if (same_secret(*sent, *token)) return Access::Granted;
  }
  if (const std::optional<std::string> sent = query_parameter(target, "token")) {
    if (same_secret(*sent, *token)) return Access::Granted;
  }
  return Access::Denied;
}

}  // namespace quarnex_proxy

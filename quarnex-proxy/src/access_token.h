// Who may read the proxy's own pages (dashboard, its API, stats, recall). On loopback
// they are open; bound beyond loopback they need the token (QUARNEX_PROXY_TOKEN), sent
// as "Authorization: Bearer TOKEN" or, to open the page in a browser, as the query
// parameter `token`. Without a configured token they stay closed. Pure functions;
// thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnex_proxy {

enum class Access : unsigned char {
  Open,               // bound to loopback only
  Granted,            // the right token came with the request
  NoTokenConfigured,  // bound beyond loopback and no token set: refused
  Denied,             // no token or a wrong one
};

// `authorization` is the request's Authorization header (empty when absent), `target`
// its path and query.
Access check_access(bool token_required, const std::optional<std::string>& token, std::string_view authorization,
                    std::string_view target);

// Whether `a` and `b` are equal, in time independent of where they differ and of
// their lengths (both are hashed first).
bool same_secret(std::string_view a, std::string_view b);

// The percent-decoded value of the first query parameter `name` of `target`.
std::optional<std::string> query_parameter(std::string_view target, std::string_view name);

}  // namespace quarnex_proxy

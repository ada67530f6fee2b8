// Which request and response headers cross the proxy. Hop-by-hop headers (RFC 9110
// 7.6.1: Connection, the ones Connection names, Keep-Alive, Proxy-*, TE, Trailer,
// Transfer-Encoding, Upgrade) stay on their hop; Host, Content-Length and Expect are
// set by the proxy itself. Everything else (authorization, x-api-key, x-goog-api-key,
// anthropic-*, OpenAI-*, content-encoding of responses ...) passes as sent. Pure.
#pragma once

#include <string_view>
#include <vector>

namespace quarnex_proxy {

// `connection_tokens` are the comma-separated names of the message's Connection header.
bool is_hop_by_hop(std::string_view name, std::string_view connection_header);

// True for headers the proxy rewrites on the upstream request (Host, Content-Length,
// Expect) in addition to hop-by-hop ones.
bool is_rewritten_request_header(std::string_view name);

}  // namespace quarnex_proxy

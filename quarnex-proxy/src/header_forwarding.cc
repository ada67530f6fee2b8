/*
 * Decides by header name whether a header stays off the forwarded message. It compares the name,
 * ignoring case, against a fixed hop-by-hop list, then against the tokens of the message's own
 * Connection header.
 */
#include "header_forwarding.h"

#include "text/ascii_case.h"
#include "text/trim.h"

namespace quarnex_proxy {
namespace {

using quarnex_core::text::ascii_iequals;
using quarnex_core::text::trim_white_space;

// Splits on commas and trims each token. A trailing comma yields an empty token, and looping while
// start ≤ size makes sure the last token is checked too.
bool names_header(std::string_view connection_header, std::string_view name) {
  size_t start = 0;
  while (start <= connection_header.size()) {
    size_t comma = connection_header.find(',', start);
    if (comma == std::string_view::npos) comma = connection_header.size();
    if (ascii_iequals(trim_white_space(connection_header.substr(start, comma - start)), name)) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

bool is_hop_by_hop(std::string_view name, std::string_view connection_header) {
  for (std::string_view hop : {"connection", "keep-alive", "proxy-connection", "proxy-authenticate",
                               "proxy-authorization", "te", "trailer", "transfer-encoding", "upgrade"}) {
    if (ascii_iequals(name, hop)) return true;
  }
  return names_header(connection_header, name);
}

bool is_rewritten_request_header(std::string_view name) {
  return ascii_iequals(name, "host") || ascii_iequals(name, "content-length") || ascii_iequals(name, "expect");
}

}  // namespace quarnex_proxy

// The proxy's own pages under /quarnex/ (health aside): the dashboard, its JSON API,
// the savings summary and recall of stored tool outputs. All read the store the proxy
// writes; they are open on loopback and need the access token beyond it (see
// access_token.h). Open on loopback means to requests whose Host names loopback: a
// page elsewhere that points its own name at 127.0.0.1 (DNS rebinding) is refused. Answers are built whole here and
// written by the session; reading the store may block, so the session calls this on a compression worker.
//
//   GET /quarnex/                 the dashboard page (dashboard_page.h)
//   GET /quarnex/api/summary      {"summary": as /quarnex/stats, "over_time": tokens saved per 10 minutes, last 24 h}
//   GET /quarnex/api/recent       {"rows": the newest savings rows, newest first}
//   GET /quarnex/stats            the summary of `quarnex stats --json`
//   GET /quarnex/recall/KEY       the stored full text (text/plain); 404 unknown or expired,
//                                 400 for a KEY of another form (the store is not read)
//
// Thread-safe as the store is.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proxy_context.h"

namespace quarnex_proxy {

struct LocalResponse {
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type and Content-Length
};

struct LocalRequest {
  std::string_view method;
  std::string_view target;
  std::string_view authorization;  // the Authorization header; empty when absent
  std::string_view host;           // the Host header
};

// Whether `target` is one of the paths answered here.
bool is_local_endpoint(std::string_view target);

LocalResponse answer_local(const LocalRequest& request, const ProxyContext& ctx);

}  // namespace quarnex_proxy

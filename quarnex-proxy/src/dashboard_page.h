// The dashboard page served at GET /quarnex/: one self-contained HTML document (inline
// style and script, nothing fetched from anywhere but its own origin). Its script polls
// /quarnex/api/summary and /quarnex/api/recent every few seconds and redraws the totals,
// the chart of tokens saved over the last day, the per-model and per-stage tables and
// the recent requests. Every value is set as text (textContent, setAttribute), never as
// markup, since model names and routes come from clients. A token given in the page's
// query is sent with each poll as a bearer token.
#pragma once

#include <string_view>

namespace quarnex_proxy {

std::string_view dashboard_page();

}  // namespace quarnex_proxy

/*
 * Answers the proxy's own GET pages. answer_local first settles access through check_access and
 * the loopback Host check, then route_local dispatches on the path with query and fragment cut
 * off. The dashboard page and recall lookups are handled before the store is required. The JSON
 * answers read the store and are assembled as strings, with every client-sourced value passed
 * through json_string. Every answer, errors included, leaves with no-store and nosniff headers.
 */
#include "local_endpoints.h"

#include <cstdio>

#include <boost/asio/ip/address.hpp>

#include "access_token.h"
#include "content_digest.h"
#include "dashboard_page.h"
#include "savings_summary.h"

namespace quarnex_proxy {
namespace {

constexpr std::string_view PREFIX = "/quarnex/";
constexpr std::string_view RECALL_PREFIX = "/quarnex/recall/";
constexpr size_t RECENT_ROWS = 50;
// Ten-minute buckets over 24 hours give at most 144 chart points. The span is a whole number of
// buckets, so `since` stays on a bucket boundary.
constexpr int64_t CHART_BUCKET_MS = 10 * 60'000;
constexpr int64_t CHART_SPAN_MS = 24 * 3'600'000;

// "/quarnex/stats?x#y" becomes "/quarnex/stats"; with neither ? nor #, find returns npos and the
// whole target is kept.
std::string_view path_of(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

LocalResponse json_answer(unsigned status, std::string body) {
  LocalResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// The message passes through json_string, so the error body stays valid JSON whatever text it
// carries.
LocalResponse error_answer(unsigned status, std::string_view message) {
  return json_answer(status, R"({"error":)" + json_string(message) + "}");
}

// Always three decimals, e.g. 12.5 becomes "12.500".
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// Builds one row of /quarnex/api/recent. A comma goes before every stage after the first, detected
// by the buffer already being longer than "[".
std::string row_json(const SavingsRow& row) {
  std::string stages = "[";
  for (const auto& [name, saved] : row.stage_savings) {
    if (stages.size() > 1) stages += ",";
    stages += R"({"name":)" + json_string(name) + R"(,"saved":)" + std::to_string(saved) + "}";
  }
  stages += "]";
  return R"({"at_ms":)" + std::to_string(row.at_ms) + R"(,"provider":)" + json_string(row.provider) + R"(,"route":)" +
         json_string(row.route) + R"(,"model":)" + json_string(row.model) + R"(,"tokens_before":)" +
         std::to_string(row.tokens_before) + R"(,"tokens_after":)" + std::to_string(row.tokens_after) +
         R"(,"stages":)" + stages + R"(,"compress_ms":)" + number(row.compress_ms) + R"(,"status":)" +
         std::to_string(row.status) + R"(,"latency_ms":)" + number(row.latency_ms) + "}";
}

// Trailing newlines of summary_json are stripped so the object can be embedded in the larger
// /api/summary body; /quarnex/stats appends one again.
std::string summary_object(ProxyStore& store, int64_t now_ms) {
  std::string out = summary_json(summarise(store, now_ms));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string over_time_json(ProxyStore& store, int64_t now_ms) {
  // `until` is the end of the bucket holding now. Example: now = 1,000,000,000 gives 1,000,000,000
  // / 600,000 = 1666, so until = 1667 × 600,000 = 1,000,200,000 and since = 913,800,000. Only
  // buckets with rows appear in points, so empty buckets are absent rather than zero.
  const int64_t until = (now_ms / CHART_BUCKET_MS + 1) * CHART_BUCKET_MS;
  const int64_t since = until - CHART_SPAN_MS;
  std::string points = "[";
  for (const auto& [at, saved] : store.saved_over_time(since, CHART_BUCKET_MS)) {
    if (points.size() > 1) points += ",";
    points += "[" + std::to_string(at) + "," + std::to_string(saved) + "]";
  }
  return R"({"since_ms":)" + std::to_string(since) + R"(,"until_ms":)" + std::to_string(until) + R"(,"bucket_ms":)" +
         std::to_string(CHART_BUCKET_MS) + R"(,"points":)" + points + "]}";
}

// Whether the Host header names loopback: "localhost", a loopback address, either with
// a port.
bool names_loopback(std::string_view host) {
  // "[::1]:8787" becomes "::1", since the length passed is the index of ']' minus one. A '[' with
  // no ']' leaves an empty host, which then fails to parse. Otherwise everything from the first
  // ':' is dropped, so "localhost:8787" becomes "localhost".
  if (host.starts_with("[")) {
    host = host.substr(1, host.find(']') == std::string_view::npos ? 0 : host.find(']') - 1);
  } else if (host.find(':') != std::string_view::npos) {
    host = host.substr(0, host.find(':'));
  }
  if (host == "localhost") return true;
  boost::system::error_code ec;
  const boost::asio::ip::address address = boost::asio::ip::make_address(std::string(host), ec);
  return !ec && address.is_loopback();
}

LocalResponse page_answer() {
  LocalResponse r;
  r.content_type = "text/html; charset=utf-8";
  r.body = std::string(dashboard_page());
  // The browser holds the page to what it is: its own inline script and style, and
  // fetches to its own origin only.
  r.headers = {{"Content-Security-Policy",
                "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
                "img-src data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
               {"Referrer-Policy", "no-referrer"}};
  return r;
}

// The key form is checked before the store is touched, so a malformed key gets 400 even without a
// database. Unknown and expired keys both answer 404 with different messages; a failed read
// answers 503.
LocalResponse recall_answer(std::string_view key, const ProxyContext& ctx) {
  if (!is_recall_key(key)) return error_answer(400, "not a recall key (expected qx and 20 hex digits)");
  if (!ctx.compression.store) return error_answer(503, "the proxy has no database");
  std::string text;
  switch (ctx.compression.store->get_recall(key, ctx.compression.recall_limits.ttl_secs, unix_now_ms(), text)) {
    case RecallLookup::Found: {
      LocalResponse r;
      r.content_type = "text/plain; charset=utf-8";
      r.body = std::move(text);
      return r;
    }
    case RecallLookup::Unknown:
      return error_answer(404, "unknown recall key; re-run the tool");
    case RecallLookup::Expired:
      return error_answer(404, "the recall key has expired; re-run the tool");
    case RecallLookup::NotAKey:
      return error_answer(400, "not a recall key (expected qx and 20 hex digits)");
    case RecallLookup::StoreFailed:
      break;
  }
  return error_answer(503, "the database could not be read");
}

LocalResponse route_local(std::string_view path, const ProxyContext& ctx) {
  if (path == "/quarnex/" || path == "/quarnex") return page_answer();
  if (path.starts_with(RECALL_PREFIX)) return recall_answer(path.substr(RECALL_PREFIX.size()), ctx);
  // Unknown paths get 404 before the store check, so they never report a missing database.
  const bool known = path == "/quarnex/stats" || path == "/quarnex/api/summary" || path == "/quarnex/api/recent";
  if (!known) return error_answer(404, "no such page");
  ProxyStore* store = ctx.compression.store.get();
  if (store == nullptr) return error_answer(503, "the proxy has no database, so there is no savings log");
  const int64_t now = unix_now_ms();
  if (path == "/quarnex/stats") return json_answer(200, summary_object(*store, now) + "\n");
  if (path == "/quarnex/api/summary") {
    return json_answer(
        200, R"({"summary":)" + summary_object(*store, now) + R"(,"over_time":)" + over_time_json(*store, now) + "}");
  }
  std::string rows = "[";
  // recent returns at most RECENT_ROWS rows, newest first.
  for (const SavingsRow& row : store->recent(RECENT_ROWS)) {
    if (rows.size() > 1) rows += ",";
    rows += row_json(row);
  }
  return json_answer(200, R"({"rows":)" + rows + "]}");
}

}  // namespace

bool is_local_endpoint(std::string_view target) {
  const std::string_view path = path_of(target);
  // "/quarnex" without the slash counts as local; "/quarnex/health" is excluded; "/quarnexfoo"
  // does not match because the prefix ends in '/'.
  return (path.starts_with(PREFIX) || path == "/quarnex") && path != "/quarnex/health";
}

LocalResponse answer_local(const LocalRequest& request, const ProxyContext& ctx) {
  LocalResponse r;
  // Open means no token is needed, but the Host must still name loopback; otherwise the answer is
  // 403, which guards against DNS rebinding. Only then does Open fall through to the Granted path,
  // where only GET is routed and other methods get 405 with Allow: GET.
  switch (check_access(ctx.token_required, ctx.config.access_token, request.authorization, request.target)) {
    case Access::Open:
      if (!names_loopback(request.host)) {
        r = error_answer(403, "the Host of this request is not a loopback name");
        break;
      }
      [[fallthrough]];
    case Access::Granted:
      if (request.method != "GET") {
        r = error_answer(405, "only GET is answered here");
        r.headers.emplace_back("Allow", "GET");
      } else {
        r = route_local(path_of(request.target), ctx);
      }
      break;
    case Access::NoTokenConfigured:
      r = error_answer(403,
                       "the proxy listens beyond loopback and no access token is set: set QUARNEX_PROXY_TOKEN and "
                       "send it as 'Authorization: Bearer TOKEN' (or open /quarnex/?token=TOKEN)");
      break;
    case Access::Denied:
      r = error_answer(401, "this page needs the proxy's access token (Authorization: Bearer TOKEN, or ?token=TOKEN)");
      r.headers.emplace_back("WWW-Authenticate", R"(Bearer realm="quarnex")");
      break;
  }
  // These are added after the switch, so every answer carries them, errors included.
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

}  // namespace quarnex_proxy

/*
 * Implements the connection registry and the per-connection request loop. The registry keeps a
 * mutex-guarded list of slots, each holding the session's executor, a pointer to its stream and
 * whether it waits for a request, so `close_idle` can act on each session's own strand.
 * `run_session` reads a head and then a body, answers read errors, health checks and local pages
 * directly, and otherwise compresses the body on the compression pool, builds the upstream
 * request, hands it to `exchange_with_upstream`, logs an access line and a savings row, and loops
 * while both sides keep the connection.
 */
#include "session.h"

#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>

#include "client_responses.h"
#include "header_forwarding.h"
#include "local_endpoints.h"
#include "routes.h"
#include "upstream_exchange.h"

namespace quarnex_proxy {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

std::shared_ptr<SessionSlot> SessionRegistry::add(asio::any_io_executor executor) {
  auto slot = std::make_shared<SessionSlot>();
  slot->executor = std::move(executor);
  std::lock_guard lock(mutex_);
  slots_.push_back(slot);
  return slot;
}

void SessionRegistry::remove(const std::shared_ptr<SessionSlot>& slot) {
  // The callback is copied under the lock but invoked after releasing it, so it never runs with
  // the mutex held.
  std::function<void()> callback;
  {
    std::lock_guard lock(mutex_);
    // Removes by pointer equality; a slot not in the list leaves it unchanged.
    slots_.remove(slot);
    // Fires on every transition to empty, during normal operation as well as while draining.
    if (slots_.empty()) callback = on_empty_;
  }
  if (callback) callback();
}

void SessionRegistry::close_idle() {
  std::lock_guard lock(mutex_);
  for (const auto& slot : slots_) {
    // The check runs on the session's strand, where `stream` and `idle` are written, so a session
    // that has already received a head is left to finish; shutting down and cancelling the socket
    // makes its pending header read fail, ending the loop.
    asio::post(slot->executor, [slot] {
      if (slot->stream != nullptr && slot->idle) {
        beast::error_code ignored;
        slot->stream->socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        slot->stream->socket().cancel(ignored);
      }
    });
  }
}

size_t SessionRegistry::size() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

void SessionRegistry::on_empty(std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  on_empty_ = std::move(callback);
}

namespace {

// Request heads over 64 KiB are answered with 431.
constexpr size_t REQUEST_HEADER_LIMIT = 64 * 1024;

double millis_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// True when the route's provider is listed or its upstream host equals a listed host, compared
// case-insensitively as a whole string.
bool is_excluded(const ProxyContext& ctx, const Route& route) {
  const ProxyConfig& cfg = ctx.config;
  for (quarnex_core::Provider p : cfg.exclude_providers) {
    if (p == route.provider) return true;
  }
  const std::string& host = cfg.upstream(route.provider).host;
  for (const std::string& h : cfg.exclude_hosts) {
    if (beast::iequals(h, host)) return true;
  }
  return false;
}

// The upstream request: method, target under the URL's prefix, the client's headers
// without hop-by-hop ones, Host and Content-Length set anew.
http::request<http::string_body> upstream_request(const http::request<http::string_body>& req, const UpstreamUrl& url,
                                                  bool body_changed) {
  http::request<http::string_body> out;
  out.method_string(req.method_string());
  // The client's target is appended to the upstream prefix, e.g. prefix "/v2" and target
  // "/messages" give "/v2/messages".
  out.target(url.path_prefix + std::string(req.target()));
  // Always HTTP/1.1 toward the upstream, whatever version the client used.
  out.version(11);
  const std::string connection(req[http::field::connection]);
  for (const auto& field : req) {
    if (is_hop_by_hop(field.name_string(), connection) || is_rewritten_request_header(field.name_string())) continue;
    // A replaced body is sent as produced, without the client's Content-Encoding.
    if (body_changed && beast::iequals(field.name_string(), "content-encoding")) continue;
    out.insert(field.name_string(), field.value());
  }
  // Content-Length is not copied here; `prepare_payload` in `run_session` sets it from the final
  // body.
  out.set(http::field::host, url.authority());
  return out;
}

Route route_of(const http::request<http::string_body>& head) {
  // Only the presence of these headers is passed on; their values are never read.
  return route_request({head.method_string(), head.target(),
                        head.count("anthropic-version") != 0 || head.count("x-api-key") != 0,
                        head.count("x-goog-api-key") != 0});
}

// 413 in the provider's shape for a body over the hard limit; the connection closes,
// since the rest of the body is never read.
asio::awaitable<void> refuse_oversized(beast::tcp_stream& client, const http::request<http::string_body>& head,
                                       ProxyContext& ctx) {
  // Works from the head alone: the record carries no model or token counts, and the reply is sent
  // without keep-alive so the connection closes.
  const auto start = std::chrono::steady_clock::now();
  const Route route = route_of(head);
  RequestRecord record;
  record.method = std::string(head.method_string());
  record.route = route.name;
  record.status = 413;
  record.note = "request body over the size limit";
  co_await send_error_response(client, 413, route.provider, "request body is larger than the proxy accepts", false,
                               ctx.config.client_write_timeout);
  record.total_ms = millis_since(start);
  ctx.log(format_request_line(record));
}

asio::awaitable<CompressionOutcome> compress_on_workers(ProxyContext& ctx, std::string_view body,
                                                        std::string_view encoding, quarnex_core::Provider shape) {
  // The job runs on the compression pool while the session coroutine stays suspended, which keeps
  // `body` and `ctx`, captured by reference, alive; the awaiting coroutine then resumes on its own
  // strand.
  co_return co_await asio::co_spawn(
      ctx.compress_pool,
      [&]() -> asio::awaitable<CompressionOutcome> {
        co_return compress_request(body, encoding, shape, ctx.compression);
      },
      asio::use_awaitable);
}

// The proxy's own pages read the store, which may block: answered on a worker.
asio::awaitable<LocalResponse> answer_on_workers(ProxyContext& ctx, const http::request<http::string_body>& req) {
  // Same hand-off as compression; `answer_local` receives method, target, Authorization and Host.
  co_return co_await asio::co_spawn(
      ctx.compress_pool,
      [&]() -> asio::awaitable<LocalResponse> {
        co_return answer_local(
            {req.method_string(), req.target(), req[http::field::authorization], req[http::field::host]}, ctx);
      },
      asio::use_awaitable);
}

// One savings-log row, written on a compression worker so a slow disk never holds an
// I/O thread.
void log_savings(ProxyContext& ctx, const Route& route, const RequestRecord& record, CompressionOutcome& outcome) {
  // Without a store no row is written.
  if (!ctx.compression.store) return;
  SavingsRow row;
  row.at_ms = unix_now_ms();
  row.provider = std::string(quarnex_core::provider_name(route.provider));
  row.route = record.route;
  // A missing model becomes empty; longer names are cut to 200 bytes.
  row.model = record.model.value_or("").substr(0, 200);
  row.tokens_before = record.tokens_before;
  // An uncounted request records no saving: 1200 tokens before gives 1200 after.
  row.tokens_after = record.counted ? record.tokens_after : record.tokens_before;
  // Moved out: `outcome.stage_savings` is empty after this call.
  row.stage_savings = std::move(outcome.stage_savings);
  row.compress_ms = record.compress_ms;
  row.status = record.status;
  row.latency_ms = record.total_ms;
  row.capture_id = outcome.capture_id;
  // Posted without waiting, so the session goes on at once; the job owns the row and a copy of the
  // store pointer.
  asio::post(ctx.compress_pool, [store = ctx.compression.store, row = std::move(row),
                                 days = ctx.config.retention_days]() { store->log_request(row, days); });
}

}  // namespace

asio::awaitable<void> run_session(asio::ip::tcp::socket socket, ProxyContext& ctx, std::shared_ptr<SessionSlot> slot) {
  const ProxyConfig& cfg = ctx.config;
  beast::tcp_stream client(std::move(socket));
  beast::flat_buffer buffer;
  // Points at this frame's stream and is cleared before the stream is destroyed, so a `close_idle`
  // job on this strand after the session ends sees null.
  slot->stream = &client;
  beast::error_code ec;

  for (;;) {
    // `idle` is true only between here and the arrival of a head, which is the only window in
    // which `close_idle` cuts a connection.
    slot->idle = true;
    // Checked at each iteration, so a kept-alive connection ends after its current request once
    // draining starts.
    if (ctx.draining) break;
    // A fresh parser per request, while `buffer` persists, so bytes already read past the previous
    // request (or by the client watch) are parsed next.
    http::request_parser<http::string_body> parser;
    parser.header_limit(REQUEST_HEADER_LIMIT);
    parser.body_limit(cfg.max_body_bytes);
    client.expires_after(cfg.header_timeout);
    co_await http::async_read_header(client, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    slot->idle = false;
    // At the head stage this means the declared Content-Length exceeds max_body_bytes; the body
    // stays unread, so the connection is closed after the 413.
    if (ec == http::error::body_limit) {  // a Content-Length over the limit
      co_await refuse_oversized(client, parser.get(), ctx);
      break;
    }
    if (ec) {
      // A timeout with bytes buffered is a stalled head and gets 408; a timeout on a quiet
      // connection, or the client closing or resetting it, ends the session without a reply.
      if (ec == http::error::header_limit) {
        co_await send_json_response(client, 431, R"({"error":"request header fields too large"})", false,
                                    cfg.client_write_timeout);
      } else if (ec == beast::error::timeout && buffer.size() != 0) {
        co_await send_json_response(client, 408, R"({"error":"request header timeout"})", false,
                                    cfg.client_write_timeout);
      } else if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
                 ec != asio::error::operation_aborted && ec != asio::error::connection_reset &&
                 ec != asio::error::eof) {
        co_await send_json_response(client, 400, R"({"error":"malformed request"})", false, cfg.client_write_timeout);
      }
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    RequestRecord record;
    record.method = std::string(parser.get().method_string());

    const auto& head = parser.get();
    const Route route = route_of(head);
    // The interim response goes out before the body is read, so a client that waits for it sends
    // the body; a failed write ends the session.
    if (beast::iequals(head[http::field::expect], "100-continue")) {
      http::response<http::empty_body> go_on{http::status::continue_, 11};
      client.expires_after(cfg.client_write_timeout);
      co_await http::async_write(client, go_on, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
    }
    client.expires_after(cfg.body_timeout);
    co_await http::async_read(client, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    // The deadline is cleared so each later step sets its own.
    client.expires_never();
    if (ec) {
      if (ec == http::error::body_limit) co_await refuse_oversized(client, parser.get(), ctx);  // chunked bodies
      break;
    }
    http::request<http::string_body> req = parser.release();
    // Once draining, the response tells the client to close.
    const bool keep_alive = req.keep_alive() && !ctx.draining;

    // Health is answered before the local pages, without the worker pool or the store; only GET
    // and HEAD match, other methods fall through to the checks below.
    if (req.target() == "/quarnex/health" && (req.method() == http::verb::get || req.method() == http::verb::head)) {
      bool sent = co_await send_json_response(client, 200, R"({"status":"ok"})", keep_alive, cfg.client_write_timeout);
      if (!sent || !keep_alive) break;
      continue;
    }
    if (is_local_endpoint(req.target())) {
      LocalResponse answer = co_await answer_on_workers(ctx, req);
      bool sent = co_await send_response(client, answer.status, answer.content_type, std::move(answer.body),
                                         answer.headers, keep_alive, cfg.client_write_timeout);
      if (!sent || !keep_alive) break;
      continue;
    }

    record.route = route.name;
    if (!route.model.empty()) record.model = route.model;
    CompressionOutcome outcome;
    // Excluded routes forward the original body with a note; routes that do not compress keep a
    // default outcome, so nothing is marked changed or counted.
    if (route.compress && is_excluded(ctx, route)) {
      outcome.note = "excluded from compression";
    } else if (route.compress) {
      outcome = co_await compress_on_workers(ctx, req.body(), req[http::field::content_encoding], route.provider);
    }
    // A model found by compression overrides the one taken from the route.
    if (outcome.model) record.model = outcome.model;
    record.counted = outcome.counted;
    record.tokens_before = outcome.tokens_before;
    record.tokens_after = outcome.tokens_after;
    record.compress_ms = outcome.compress_ms;

    const UpstreamUrl& url = cfg.upstream(route.provider);
    http::request<http::string_body> up = upstream_request(req, url, outcome.changed);
    // `outcome.body` is used only when it changed; otherwise the client's body is moved in and
    // `prepare_payload` sets Content-Length from whichever body was chosen.
    up.body() = outcome.changed ? std::move(outcome.body) : std::move(req.body());
    up.prepare_payload();

    // `client_http11` decides downstream whether an unknown-length body is chunked or ends with a
    // close.
    ExchangeResult result =
        co_await exchange_with_upstream(client, buffer, up, url, route.provider, keep_alive, req.version() >= 11, ctx);
    record.status = result.status;
    record.from_upstream = result.from_upstream;
    record.note = outcome.note;
    // Compression and exchange notes are joined with "; ".
    if (!result.note.empty()) record.note += (record.note.empty() ? "" : "; ") + result.note;
    record.total_ms = millis_since(start);
    ctx.log(format_request_line(record));
    // Written after the access line and also when the upstream failed, with whatever status the
    // exchange recorded.
    log_savings(ctx, route, record, outcome);
    if (!result.keep_client) break;
  }

  slot->stream = nullptr;
  beast::error_code ignored;
  // Errors are ignored: the peer may already be gone.
  client.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  client.socket().close(ignored);
}

}  // namespace quarnex_proxy

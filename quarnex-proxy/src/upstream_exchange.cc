/*
 * Forwards one prepared request to its upstream and streams the response back to the client.
 * `exchange_with_upstream` connects directly or through the configured HTTP proxy, using an
 * absolute-form target for plain HTTP via the proxy and a CONNECT tunnel followed by a TLS
 * handshake for HTTPS, then passes the stream to `send_and_relay`. That function writes the
 * request, reads the response head, rewrites the framing headers and relays the body in pieces,
 * while a `ClientWatch` reads the client in parallel so a hang-up closes the upstream. Failures
 * before the response head reach the client as an error in the provider's shape; later failures
 * end the connection with the cause in the result's note.
 */
#include "upstream_exchange.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <limits>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "client_responses.h"
#include "header_forwarding.h"

namespace quarnex_proxy {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// The body is relayed in pieces of at most 16 KiB, and an upstream head over 64 KiB fails the read
// and becomes a 502.
constexpr size_t RELAY_BUFFER_BYTES = 16 * 1024;
constexpr size_t RESPONSE_HEADER_LIMIT = 64 * 1024;

// A failure before the response started: what the client is told.
struct Failure {
  unsigned status = 0;  // 0: no failure
  std::string message;
};

// Deadline expiry maps to 504; anything else is 502 naming the step, e.g. "connecting to upstream
// failed: " followed by the system message.
Failure failure_of(const beast::error_code& ec, std::string_view what) {
  if (ec == beast::error::timeout) return {504, "upstream timed out"};
  return {502, std::string(what) + " failed: " + ec.message()};
}

// Tells the client about a failure before the response started.
asio::awaitable<ExchangeResult> answer_failure(beast::tcp_stream& client, const Failure& failure,
                                               quarnex_core::Provider error_shape, bool client_keep_alive,
                                               const ProxyConfig& cfg) {
  ExchangeResult result;
  result.status = failure.status;
  result.note = failure.message;
  bool sent = co_await send_error_response(client, failure.status, error_shape, failure.message, client_keep_alive,
                                           cfg.client_write_timeout);
  // The client connection is kept only if the error reply was written and the client asked for
  // keep-alive.
  result.keep_client = sent && client_keep_alive;
  co_return result;
}

bool is_ip_literal(const std::string& host) {
  beast::error_code ec;
  // Parses IPv4 or IPv6 text only; no name lookup happens.
  asio::ip::make_address(host, ec);
  return !ec;
}

asio::awaitable<beast::error_code> connect_tcp(beast::tcp_stream& stream, const std::string& host, uint16_t port,
                                               Millis timeout) {
  beast::error_code ec;
  // The resolver runs on the session's strand; the deadline is set after resolution, so it covers
  // the connect step.
  tcp::resolver resolver(co_await asio::this_coro::executor);
  auto endpoints =
      co_await resolver.async_resolve(host, std::to_string(port), asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return ec;
  stream.expires_after(timeout);
  // Tries each resolved endpoint in turn under the one deadline.
  co_await stream.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (!ec) stream.socket().set_option(tcp::no_delay(true), ec);
  co_return ec;
}

// Asks the HTTP proxy for a tunnel to `url`; the stream is connected to the proxy.
asio::awaitable<Failure> open_tunnel(beast::tcp_stream& stream, const UpstreamUrl& url, Millis timeout) {
  beast::error_code ec;
  // CONNECT uses authority form for both target and Host, e.g. "host:443".
  http::request<http::empty_body> connect{http::verb::connect, url.host + ":" + std::to_string(url.port), 11};
  connect.set(http::field::host, url.host + ":" + std::to_string(url.port));
  stream.expires_after(timeout);
  co_await http::async_write(stream, connect, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return failure_of(ec, "upstream proxy");
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  parser.skip(true);  // a CONNECT answer has no body: the tunnel starts after the head
  co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return failure_of(ec, "upstream proxy");
  // Any 2xx opens the tunnel; e.g. a 407 becomes a 502 quoting that status.
  if (parser.get().result_int() / 100 != 2) {
    co_return Failure{502,
                      "upstream proxy refused the tunnel with status " + std::to_string(parser.get().result_int())};
  }
  // Bytes after the head would be lost when TLS takes over the raw stream, so they count as a
  // failure.
  if (buffer.size() != 0) co_return Failure{502, "upstream proxy sent data before the tunnel opened"};
  co_return Failure{};
}

// Watches the client while the upstream works: returns when the client hangs up (and
// then closes `upstream`), sends more data (kept in `buffer`), or is cancelled.
template <class Stream>
struct ClientWatch {
  beast::tcp_stream& client;
  beast::flat_buffer& buffer;
  Stream& upstream;
  // Never expires: `watch` cancels it when finishing and `stop` waits on it, so it only signals
  // the end of the watch.
  asio::steady_timer done;
  // True from `start` until `watch` returns; both run on the client's strand, as does the session,
  // so no lock is needed.
  bool running = false;
  bool client_gone = false;

  ClientWatch(beast::tcp_stream& c, beast::flat_buffer& b, Stream& u, const asio::any_io_executor& ex)
      : client(c), buffer(b), upstream(u), done(ex, asio::steady_timer::time_point::max()) {}

  void start() {
    running = true;
    asio::co_spawn(client.get_executor(), watch(), asio::detached);
  }

  asio::awaitable<void> watch() {
    beast::error_code ec;
    // Reads straight into the session's buffer, so early bytes of a pipelined request are kept for
    // the next parse.
    size_t n =
        co_await client.socket().async_read_some(buffer.prepare(4096), asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) buffer.commit(n);
    // The abort from `stop` is not a hang-up; end of stream or a reset is, and closing the
    // upstream socket makes the pending upstream operation fail. A read that returns data ends the
    // watch without closing anything, so a later hang-up goes unnoticed by it.
    if (ec && ec != asio::error::operation_aborted) {
      client_gone = true;
      beast::error_code ignored;
      beast::get_lowest_layer(upstream).socket().close(ignored);
    }
    running = false;
    done.cancel();
  }

  // Ends the watch; the session reads the client again only after this.
  asio::awaitable<void> stop() {
    if (!running) co_return;
    beast::error_code ec;
    // Cancelling aborts the pending read; the loop then waits until `watch` clears `running`, and
    // its `done.cancel` wakes the wait.
    client.socket().cancel(ec);
    while (running) co_await done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
};

bool response_has_body(unsigned status, bool head) {
  // No body follows a HEAD request or a 1xx, 204 or 304 status.
  return !head && status / 100 != 1 && status != 204 && status != 304;
}

template <class Stream>
asio::awaitable<ExchangeResult> send_and_relay(Stream& upstream, beast::tcp_stream& client,
                                               beast::flat_buffer& client_buffer,
                                               http::request<http::string_body>& request,
                                               quarnex_core::Provider error_shape, bool client_keep_alive,
                                               bool client_http11, ProxyContext& ctx) {
  const ProxyConfig& cfg = ctx.config;
  ExchangeResult result;
  beast::error_code ec;
  const bool head = request.method() == http::verb::head;

  // Started before the request is written, after clearing the client's deadline so the watch's
  // read is not cut off by an old expiry.
  ClientWatch<Stream> watch(client, client_buffer, upstream, client.get_executor());
  client.expires_never();
  watch.start();

  Failure failure;
  // The upstream deadline is reset before the write, the head read and each body read, so it
  // bounds each gap rather than the whole response.
  beast::get_lowest_layer(upstream).expires_after(cfg.upstream_timeout);
  co_await http::async_write(upstream, request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) failure = failure_of(ec, "sending to upstream");

  beast::flat_buffer upstream_buffer;
  http::response_parser<http::buffer_body> parser;
  parser.header_limit(RESPONSE_HEADER_LIMIT);
  // The upstream body has no size limit; for HEAD the parser expects no body.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  if (head) parser.skip(true);
  if (failure.status == 0) {
    co_await http::async_read_header(upstream, upstream_buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) failure = failure_of(ec, "reading the upstream response");
  }
  if (failure.status != 0) {
    co_await watch.stop();
    // When the watch closed the upstream, the client is gone: nothing is sent and the connection
    // is not kept.
    if (watch.client_gone) {
      result.note = "client disconnected";
      co_return result;
    }
    co_return co_await answer_failure(client, failure, error_shape, client_keep_alive, cfg);
  }

  const auto& upstream_head = parser.get();
  const unsigned status = upstream_head.result_int();
  // Kept so the fields named by the upstream's Connection header are dropped as hop-by-hop.
  const std::string connection(upstream_head[http::field::connection]);
  http::response<http::buffer_body> response;
  response.version(11);
  response.result(status);
  response.reason(upstream_head.reason());
  for (const auto& field : upstream_head) {
    if (is_hop_by_hop(field.name_string(), connection)) continue;
    // Content-Length is dropped only when a body follows, to be set again from the parser below;
    // for HEAD or 304 the upstream's value passes through.
    if (beast::iequals(field.name_string(), "content-length") && response_has_body(status, head)) continue;
    response.insert(field.name_string(), field.value());
  }
  const bool has_body = response_has_body(status, head);
  // Framing: a known length is forwarded; otherwise an HTTP/1.1 client gets chunked encoding and
  // an HTTP/1.0 client a body ended by the close, e.g. a chunked upstream answer to HTTP/1.0 goes
  // out without a length and with Connection: close.
  if (has_body) {
    if (auto length = parser.content_length()) {
      response.content_length(*length);
    } else if (client_http11) {
      response.chunked(true);
    } else {
      client_keep_alive = false;  // an HTTP/1.0 client knows the end of the body by the close
    }
  }
  response.keep_alive(client_keep_alive);
  result.status = status;
  result.from_upstream = true;

  // One serializer spans the whole response; the body pointer is switched before each write.
  http::response_serializer<http::buffer_body> serializer{response};
  client.expires_after(cfg.client_write_timeout);
  if (!has_body) {
    response.body().data = nullptr;
    response.body().size = 0;
    response.body().more = false;
    co_await http::async_write(client, serializer, asio::redirect_error(asio::use_awaitable, ec));
    client.expires_never();
    co_await watch.stop();
    result.keep_client = !ec && client_keep_alive && !watch.client_gone;
    co_return result;
  }
  // The head is written alone and the body follows piece by piece.
  co_await http::async_write_header(client, serializer, asio::redirect_error(asio::use_awaitable, ec));
  client.expires_never();
  bool complete = !ec;
  if (ec) result.note = "client disconnected";

  std::array<char, RELAY_BUFFER_BYTES> chunk;
  while (complete) {
    bool done = parser.is_done();
    size_t n = 0;
    if (!done) {
      // The parser writes into `chunk` and shrinks `size` by what it stored, so `n` is capacity
      // minus remainder: 16384 offered and 12000 left gives 4384 bytes.
      parser.get().body().data = chunk.data();
      parser.get().body().size = chunk.size();
      beast::get_lowest_layer(upstream).expires_after(cfg.upstream_timeout);
      co_await http::async_read_some(upstream, upstream_buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      // need_buffer only means the chunk is full.
      if (ec == http::error::need_buffer) ec = {};
      if (ec) {
        // `client_gone` is checked first because the watch closing the upstream is what made this
        // read fail.
        result.note = watch.client_gone             ? "client disconnected"
                      : ec == beast::error::timeout ? "upstream timed out mid-response"
                                                    : "upstream failed mid-response: " + ec.message();
        complete = false;
        break;
      }
      n = chunk.size() - parser.get().body().size;
      done = parser.is_done();
      // A read that consumed only framing, such as a chunk header, yields no bytes, so the loop
      // reads again instead of writing an empty piece.
      if (n == 0 && !done) continue;
    }
    response.body().data = n == 0 ? nullptr : chunk.data();
    response.body().size = n;
    // `more` false on the last piece lets the serializer finish, emitting the terminating chunk
    // when chunked.
    response.body().more = !done;
    client.expires_after(cfg.client_write_timeout);
    co_await http::async_write(client, serializer, asio::redirect_error(asio::use_awaitable, ec));
    client.expires_never();
    // need_buffer here means the serializer consumed the piece and waits for the next.
    if (ec == http::error::need_buffer) ec = {};
    if (ec) {
      result.note = "client disconnected";
      complete = false;
      break;
    }
    if (done) break;
  }
  co_await watch.stop();
  if (watch.client_gone && result.note.empty()) result.note = "client disconnected";
  // Kept only if the whole body went through, the client still wanted keep-alive (which HTTP/1.0
  // without a length turned off) and the watch saw no hang-up.
  result.keep_client = complete && client_keep_alive && !watch.client_gone;
  co_return result;
}

// Sets SNI and the host name the certificate must carry.
bool prepare_tls(ssl::stream<beast::tcp_stream>& tls, const std::string& host) {
  SSL* handle = tls.native_handle();
  if (is_ip_literal(host)) {
    // For an IP address no SNI is set and the certificate is checked against that address.
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), host.c_str()) == 1;
  }
  // A host name serves both as SNI and as the name the certificate must match.
  return SSL_set_tlsext_host_name(handle, host.c_str()) == 1 && SSL_set1_host(handle, host.c_str()) == 1;
}

}  // namespace

asio::awaitable<ExchangeResult> exchange_with_upstream(beast::tcp_stream& client, beast::flat_buffer& client_buffer,
                                                       http::request<http::string_body>& request,
                                                       const UpstreamUrl& url, quarnex_core::Provider error_shape,
                                                       bool client_keep_alive, bool client_http11, ProxyContext& ctx) {
  const ProxyConfig& cfg = ctx.config;
  // Created on the calling coroutine's executor, which is the session's strand.
  beast::tcp_stream tcp(co_await asio::this_coro::executor);
  const bool via_proxy = cfg.upstream_proxy.has_value();
  const std::string& connect_host = via_proxy ? cfg.upstream_proxy->host : url.host;
  const uint16_t connect_port = via_proxy ? cfg.upstream_proxy->port : url.port;
  beast::error_code ec = co_await connect_tcp(tcp, connect_host, connect_port, cfg.connect_timeout);
  Failure failure;
  if (ec) {
    failure = failure_of(ec, via_proxy ? "connecting to the upstream proxy" : "connecting to upstream");
    co_return co_await answer_failure(client, failure, error_shape, client_keep_alive, cfg);
  }

  if (!url.tls) {
    if (via_proxy) request.target("http://" + url.authority() + std::string(request.target()));
    co_return co_await send_and_relay(tcp, client, client_buffer, request, error_shape, client_keep_alive,
                                      client_http11, ctx);
  }

  if (via_proxy) {
    failure = co_await open_tunnel(tcp, url, cfg.connect_timeout);
    if (failure.status != 0) co_return co_await answer_failure(client, failure, error_shape, client_keep_alive, cfg);
  }
  // TLS sits on the direct or tunnelled TCP stream, using the context `listen` set to verify
  // peers.
  ssl::stream<beast::tcp_stream> tls(std::move(tcp), ctx.tls);
  if (!prepare_tls(tls, url.host)) {
    failure = Failure{502, "TLS set-up failed for " + url.host};
    co_return co_await answer_failure(client, failure, error_shape, client_keep_alive, cfg);
  }
  // The connect timeout also bounds the handshake.
  beast::get_lowest_layer(tls).expires_after(cfg.connect_timeout);
  co_await tls.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    failure = failure_of(ec, "TLS handshake with upstream");
    co_return co_await answer_failure(client, failure, error_shape, client_keep_alive, cfg);
  }
  // The connection is dropped after the response without waiting for the peer's
  // close_notify: nothing more is read from it, so a truncation cannot go unnoticed.
  co_return co_await send_and_relay(tls, client, client_buffer, request, error_shape, client_keep_alive, client_http11,
                                    ctx);
}

}  // namespace quarnex_proxy

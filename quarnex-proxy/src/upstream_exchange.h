// One request's trip to its upstream and back: connect (directly or through the
// configured HTTP proxy, with CONNECT for https), TLS with certificate and host-name
// verification and SNI, send the request, then relay the response to the client as it
// arrives: status and headers first, the body read by read as it comes (server-sent
// events reach the client event by event; gzip or br bodies pass byte for byte).
//
// While it waits on the upstream it also watches the client: a client that hangs up
// closes the upstream connection at once. Failures before the response starts become a
// 502 (unreachable, refused, TLS) or 504 (timeout) in the provider's error shape; after
// it started, the client connection is closed without the end of the body, so the
// client sees a truncated response rather than a made-up ending.
//
// Runs on the client connection's strand; one exchange per connection at a time.
#pragma once

#include <string>

#include <utility>  // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/string_body.hpp>

#include "provider_kind.h"
#include "proxy_context.h"
#include "upstream_url.h"

namespace quarnex_proxy {

struct ExchangeResult {
  unsigned status = 0;         // what the client got; 0 when nothing was sent
  bool from_upstream = false;  // `status` is the upstream's
  bool keep_client = false;    // the client connection can carry another request
  std::string note;            // what failed, if anything
};

// `request` is ready for the upstream (target with the URL's path prefix, headers
// rewritten); `client_buffer` receives anything the client sends meanwhile.
boost::asio::awaitable<ExchangeResult> exchange_with_upstream(
    boost::beast::tcp_stream& client, boost::beast::flat_buffer& client_buffer,
    boost::beast::http::request<boost::beast::http::string_body>& request, const UpstreamUrl& url,
    quarnex_core::Provider error_shape, bool client_keep_alive, bool client_http11, ProxyContext& ctx);

}  // namespace quarnex_proxy

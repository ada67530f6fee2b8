// Responses the proxy writes itself (health, errors in a provider's shape, 4xx for
// malformed requests). Runs on the connection's strand like the rest of its session.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <utility>  // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "provider_kind.h"

namespace quarnex_proxy {

// Writes a complete response; `headers` besides Content-Type and Content-Length. False
// when the write failed.
boost::asio::awaitable<bool> send_response(boost::beast::tcp_stream& client, unsigned status,
                                           std::string_view content_type, std::string body,
                                           const std::vector<std::pair<std::string, std::string>>& headers,
                                           bool keep_alive, std::chrono::milliseconds timeout);

// Writes a complete response with a JSON body; false when the write failed.
boost::asio::awaitable<bool> send_json_response(boost::beast::tcp_stream& client, unsigned status, std::string body,
                                                bool keep_alive, std::chrono::milliseconds timeout);

// The same with `message` in `provider`'s error shape.
boost::asio::awaitable<bool> send_error_response(boost::beast::tcp_stream& client, unsigned status,
                                                 quarnex_core::Provider provider, std::string_view message,
                                                 bool keep_alive, std::chrono::milliseconds timeout);

}  // namespace quarnex_proxy

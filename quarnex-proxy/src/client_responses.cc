/*
 * Writes HTTP/1.1 responses that the proxy builds itself to the client stream. send_error_response
 * shapes the message with provider_error_body and passes it to send_json_response, which fixes the
 * content type and hands it to send_response for the single write.
 */
#include "client_responses.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>

#include "error_shapes.h"

namespace quarnex_proxy {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

asio::awaitable<bool> send_response(beast::tcp_stream& client, unsigned status, std::string_view content_type,
                                    std::string body, const std::vector<std::pair<std::string, std::string>>& headers,
                                    bool keep_alive, std::chrono::milliseconds timeout) {
  http::response<http::string_body> res;
  res.version(11);
  res.result(status);
  res.set(http::field::content_type, content_type);
  // insert adds a field even when one of that name is already present, so repeated names stay
  // repeated.
  for (const auto& [name, value] : headers) res.insert(name, value);
  res.keep_alive(keep_alive);
  res.body() = std::move(body);
  // Sets Content-Length from the final body, so the body must not change after this line.
  res.prepare_payload();
  beast::error_code ec;
  client.expires_after(timeout);
  // expires_after bounds the write by `timeout`. redirect_error turns a failed or timed-out write
  // into ec instead of an exception, and the coroutine then returns false.
  co_await http::async_write(client, res, asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec;
}

asio::awaitable<bool> send_json_response(beast::tcp_stream& client, unsigned status, std::string body, bool keep_alive,
                                         std::chrono::milliseconds timeout) {
  co_return co_await send_response(client, status, "application/json", std::move(body), {}, keep_alive, timeout);
}

asio::awaitable<bool> send_error_response(beast::tcp_stream& client, unsigned status, quarnex_core::Provider provider,
                                          std::string_view message, bool keep_alive,
                                          std::chrono::milliseconds timeout) {
  co_return co_await send_json_response(client, status, provider_error_body(provider, status, message), keep_alive,
                                        timeout);
}

}  // namespace quarnex_proxy

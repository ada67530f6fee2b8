// One client connection: read a request (head within the header timeout, body within
// the body limit), answer /quarnex/health and the proxy's own pages itself (see
// local_endpoints.h), otherwise route it, compress its body
// on the compression workers, hand it to the upstream exchange, log one line, and loop
// while the connection is kept alive.
//
// A session runs as a coroutine on its own strand. The registry lets the server close
// sessions that sit idle between requests when it shuts down; it is thread-safe.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include <utility>  // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "proxy_context.h"

namespace quarnex_proxy {

// Touched only on the session's strand, apart from the registry's list.
struct SessionSlot {
  boost::asio::any_io_executor executor;
  boost::beast::tcp_stream* stream = nullptr;  // null once the session ended
  bool idle = true;                            // waiting for the next request
};

class SessionRegistry {
 public:
  std::shared_ptr<SessionSlot> add(boost::asio::any_io_executor executor);
  void remove(const std::shared_ptr<SessionSlot>& slot);
  // Closes the connections of the sessions waiting for a request.
  void close_idle();
  size_t size() const;
  // Called (on the removing thread) whenever the last session ends.
  void on_empty(std::function<void()> callback);

 private:
  mutable std::mutex mutex_;
  std::list<std::shared_ptr<SessionSlot>> slots_;
  std::function<void()> on_empty_;
};

boost::asio::awaitable<void> run_session(boost::asio::ip::tcp::socket socket, ProxyContext& ctx,
                                         std::shared_ptr<SessionSlot> slot);

}  // namespace quarnex_proxy

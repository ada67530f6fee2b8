// What every connection of one server shares: the settings, the TLS client context,
// the compression workers, the log and the shutdown flag. Owned by the server and
// outliving every connection; the members are read-only or thread-safe themselves.
#pragma once

#include <atomic>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "access_log.h"
#include "proxy_config.h"
#include "request_compression.h"

namespace quarnex_proxy {

struct ProxyContext {
  ProxyConfig config;
  CompressionSettings compression;
  boost::asio::ssl::context tls{boost::asio::ssl::context::tls_client};
  boost::asio::thread_pool compress_pool;  // compression runs here, never on an I/O thread
  LogSink log;
  std::atomic<bool> draining{false};
  bool token_required = false;  // bound beyond loopback; set by listen() before any connection

  ProxyContext(ProxyConfig c, CompressionSettings s, LogSink sink, unsigned workers)
      : config(std::move(c)), compression(std::move(s)), compress_pool(workers), log(std::move(sink)) {}
};

}  // namespace quarnex_proxy

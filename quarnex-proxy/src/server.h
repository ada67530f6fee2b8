// The proxy server: listens on the configured address, accepts connections onto
// I/O threads (each connection on its own strand), and shuts down gracefully: stop
// accepting, close idle connections, let open requests and streams finish for at most
// the drain timeout, then stop.
//
// `listen` and `run` are called once each, from one thread; `shutdown` may be called
// from any thread (and from a signal handler set up by `stop_on_signals`) at any time.
#pragma once

#include <cstdint>
#include <memory>

#include "access_log.h"
#include "error.h"
#include "proxy_config.h"
#include "request_compression.h"

namespace quarnex_proxy {

class Server {
 public:
  Server(ProxyConfig config, CompressionSettings compression, LogSink log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens (also loads the CA files). Fails with a message naming the problem:
  // an address beyond loopback without `allow_remote`, a port in use, a bad CA file.
  quarnex_core::Status listen();
  uint16_t port() const;  // the bound port (the system's pick when the address said 0)

  // SIGINT and SIGTERM start the graceful shutdown. Call before run().
  void stop_on_signals();
  // Serves until shut down and drained; returns on the calling thread.
  void run();
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnex_proxy

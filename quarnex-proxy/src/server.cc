/*
 * Runs the listening side of the proxy on one io_context shared by every I/O thread. `listen`
 * configures the TLS context used for upstream connections and binds the acceptor; `run` spawns
 * the accept loop on the control strand and runs the context on the configured number of threads.
 * Each accepted socket gets its own strand, a registry slot and a session coroutine whose
 * completion removes the slot. Shutdown is serialised on the control strand: it marks the context
 * draining, closes the acceptor and idle sessions, and arms a drain timer that stops the context
 * unless the registry empties first and its callback cancels the timer.
 */
#include "server.h"

#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "proxy_context.h"
#include "session.h"

namespace quarnex_proxy {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using quarnex_core::Error;
using quarnex_core::Status;

struct Server::Impl {
  ProxyContext ctx;
  SessionRegistry registry;
  asio::io_context ioc;  // declared after ctx: destroyed (with any frames it holds) first
  // The acceptor, the signals, the drain timer and `shutting_down` are used on this
  // strand only.
  asio::strand<asio::io_context::executor_type> control = asio::make_strand(ioc);
  tcp::acceptor acceptor{control};
  asio::signal_set signals{control};
  asio::steady_timer drain_timer{control};
  // Guards `begin_shutdown` against running twice, since a signal and an explicit `shutdown` can
  // both post it.
  bool shutting_down = false;
  // Stays 0 until `listen` succeeds.
  uint16_t bound_port = 0;

  Impl(ProxyConfig config, CompressionSettings compression, LogSink log, unsigned workers)
      : ctx(std::move(config), std::move(compression), std::move(log), workers) {}

  asio::awaitable<void> accept_loop() {
    for (;;) {
      // Each socket is built on a fresh strand of `ioc`, so one session's handlers are serialised
      // while different sessions run in parallel on any I/O thread.
      tcp::socket socket(asio::make_strand(ioc));
      boost::system::error_code ec;
      co_await acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
      // Closing the acceptor in `begin_shutdown` completes the pending accept, so this check ends
      // the loop instead of treating the abort as a retryable error; a socket accepted just as
      // draining began is dropped here.
      if (!acceptor.is_open() || ctx.draining) co_return;
      if (ec) {
        // Out of descriptors or a connection that died in the queue: pause briefly.
        asio::steady_timer pause(control, std::chrono::milliseconds(20));
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      socket.set_option(tcp::no_delay(true), ec);
      // The slot is registered before the session starts so `close_idle` and `size` see it; the
      // completion handler removes it whether the session returned or threw, which may fire the
      // on-empty callback.
      std::shared_ptr<SessionSlot> slot = registry.add(socket.get_executor());
      asio::any_io_executor ex = socket.get_executor();
      asio::co_spawn(ex, run_session(std::move(socket), ctx, slot),
                     [this, slot](std::exception_ptr) { registry.remove(slot); });
    }
  }

  // On the control strand.
  void begin_shutdown() {
    if (shutting_down) return;
    shutting_down = true;
    ctx.draining = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    signals.cancel(ignored);
    registry.close_idle();
    // With no sessions left no timer is armed; the acceptor and signal wait are already closed, so
    // `run` returns once the remaining handlers finish.
    if (registry.size() == 0) return;
    drain_timer.expires_after(ctx.config.drain_timeout);
    // If the registry empties before expiry, the posted cancel makes this handler see an error and
    // leave the context running until it runs out of work.
    drain_timer.async_wait([this](boost::system::error_code ec) {
      if (!ec) ioc.stop();  // requests still open after the drain time are cut off
    });
  }
};

Server::Server(ProxyConfig config, CompressionSettings compression, LogSink log)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(compression), std::move(log),
                                   std::max(1u, config.compress_threads))) {
  // The callback runs on whichever thread removed the last slot, so it posts to the control strand
  // before touching `shutting_down` and the timer; outside shutdown an empty registry is ignored.
  impl_->registry.on_empty([impl = impl_.get()] {
    asio::post(impl->control, [impl] {
      if (impl->shutting_down) impl->drain_timer.cancel();
    });
  });
}

Server::~Server() {
  // Stopping the context abandons pending handlers; the compression pool is then joined so no
  // queued worker job is still running when `Impl` is destroyed.
  impl_->ioc.stop();
  impl_->ctx.compress_pool.join();
}

Status Server::listen() {
  Impl& impl = *impl_;
  const ProxyConfig& cfg = impl.ctx.config;
  try {
    // This context serves outgoing upstream connections: protocols older than TLS 1.2 are refused,
    // the system trust store plus the optional CA file is loaded, and peers must present a valid
    // certificate; any load failure throws and becomes an Error.
    impl.ctx.tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                             asio::ssl::context::no_tlsv1_1);
    impl.ctx.tls.set_default_verify_paths();
    if (cfg.ca_file) impl.ctx.tls.load_verify_file(cfg.ca_file->string());
    impl.ctx.tls.set_verify_mode(asio::ssl::verify_peer);
  } catch (const boost::system::system_error& e) {
    return Error(std::string("cannot load the CA file: ") + e.what());
  }

  boost::system::error_code ec;
  // `make_address` parses only numeric addresses, so "localhost" is mapped by hand and any other
  // host name is rejected.
  const std::string host = cfg.bind.host == "localhost" ? "127.0.0.1" : cfg.bind.host;
  asio::ip::address address = asio::ip::make_address(host, ec);
  if (ec) return Error("invalid listening address '" + cfg.bind.host + "' (expected an IP address or localhost)");
  if (!address.is_loopback() && !cfg.allow_remote) {
    return Error("refusing to listen on " + cfg.bind.host +
                 ", which is reachable from other machines; pass --allow-remote to do so");
  }
  impl.ctx.token_required = !address.is_loopback();
  tcp::endpoint endpoint(address, cfg.bind.port);
  impl.acceptor.open(endpoint.protocol(), ec);
  // reuse_address lets a restarted proxy bind a port whose old connections are still in TIME_WAIT.
  if (!ec) impl.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl.acceptor.bind(endpoint, ec);
  if (!ec) impl.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Error("cannot listen on " + cfg.bind.host + ":" + std::to_string(cfg.bind.port) + ": " + ec.message());
  // Read back from the socket so a configured port 0 reports the port the system chose.
  impl.bound_port = impl.acceptor.local_endpoint().port();
  return quarnex_core::Ok{};
}

uint16_t Server::port() const { return impl_->bound_port; }

void Server::stop_on_signals() {
  Impl& impl = *impl_;
  impl.signals.add(SIGINT);
  impl.signals.add(SIGTERM);
  // The signal set lives on the control strand, so this handler runs there; the wait is not
  // re-armed, and the cancel in `begin_shutdown` delivers an error that is ignored.
  impl.signals.async_wait([&impl](boost::system::error_code ec, int) {
    if (!ec) impl.begin_shutdown();
  });
}

void Server::run() {
  Impl& impl = *impl_;
  asio::co_spawn(impl.control, impl.accept_loop(), asio::detached);
  std::vector<std::thread> threads;
  // `io_threads` counts the calling thread and 0 means 1: with 4, three extra threads are started
  // and the caller runs the fourth.
  for (unsigned i = 1; i < std::max(1u, impl.ctx.config.io_threads); ++i)
    threads.emplace_back([&impl] { impl.ioc.run(); });
  impl.ioc.run();
  for (std::thread& t : threads) t.join();
}

void Server::shutdown() {
  // Posting lets any thread call this; the `shutting_down` flag makes repeated calls harmless.
  asio::post(impl_->control, [impl = impl_.get()] { impl->begin_shutdown(); });
}

}  // namespace quarnex_proxy

// Test-only parts for the proxy tests: a scripted mock upstream (plain HTTP or HTTPS),
// a CONNECT proxy, a blocking HTTP client over raw sockets, a test CA made with the
// `openssl` command, and a proxy server running in-process on a port the system picks.
// Every blocking call is bounded by a timeout so a broken proxy fails a test instead of
// hanging it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "proxy_config.h"
#include "request_compression.h"
#include "server.h"

namespace proxy_test {

using namespace std::chrono_literals;

// A one-shot flag one thread raises and another waits for, with a timeout.
class Signal {
 public:
  void raise();
  bool wait(std::chrono::milliseconds timeout);
  bool raised();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool raised_ = false;
};

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;
  std::string sni;  // the TLS server name the client sent; empty without TLS or SNI
  // The value of the first header named `name` (any case); nullopt when absent.
  std::optional<std::string> header(std::string_view name) const;
};

// The mock's side of one request: the request and the raw connection to answer on.
class UpstreamExchange {
 public:
  virtual ~UpstreamExchange() = default;
  virtual const ReceivedRequest& request() const = 0;
  virtual bool write(std::string_view bytes) = 0;  // false once the peer is gone
  virtual void reset() = 0;                        // abortive close (RST)
  // Blocks until the peer closes the connection (true) or 10 s pass (false).
  virtual bool wait_for_hangup() = 0;
};

// Test CA, and a server certificate for the name localhost (no IP address) that it signed.
struct TestCertificates {
  std::filesystem::path dir;
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
  std::filesystem::path other_ca_cert;  // a CA that signed nothing here
};
// Made once per process with `openssl` in a temporary folder.
const TestCertificates& test_certificates();

// Listens on 127.0.0.1:0; each connection carries one request, handed to the handler on
// its own thread, and is closed afterwards.
class MockUpstream {
 public:
  using Handler = std::function<void(UpstreamExchange&)>;
  // `keep_requests` false: received() stays empty (long benchmark runs).
  explicit MockUpstream(Handler handler, bool tls = false, bool keep_requests = true);
  ~MockUpstream();

  uint16_t port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:PORT" or "https://localhost:PORT"
  std::vector<ReceivedRequest> received() const;
  size_t connections() const { return connections_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
  std::atomic<size_t> connections_{0};
};

// An HTTP proxy that only does CONNECT; records the targets it was asked for.
class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  uint16_t port() const { return port_; }
  std::vector<std::string> targets() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

// Responses the mocks send.
std::string json_response(unsigned status, std::string_view body,
                          const std::vector<std::pair<std::string, std::string>>& extra = {});
std::string sse_head();  // 200, text/event-stream, chunked
std::string chunk(std::string_view data);
inline constexpr std::string_view LAST_CHUNK = "0\r\n\r\n";

struct ClientResponse {
  unsigned status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // de-chunked
  bool complete = false;                       // the whole body arrived
  std::string error;                           // why it did not
};

// A client connection that can carry several requests in turn.
class ClientConnection {
 public:
  explicit ClientConnection(uint16_t port, std::chrono::milliseconds timeout = 10s);
  ~ClientConnection();
  bool connected() const;
  // Sends `raw` (a whole HTTP/1.1 request) and reads one response; `on_body` sees the
  // body as it arrives, read by read.
  ClientResponse exchange(std::string_view raw, const std::function<void(std::string_view)>& on_body = {});
  void close();  // hangs up at once

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Sends `raw` (a whole HTTP/1.1 request) on a new connection and reads one response;
// `on_body` sees the body as it arrives, read by read.
ClientResponse http_exchange(uint16_t port, std::string_view raw,
                             const std::function<void(std::string_view)>& on_body = {},
                             std::chrono::milliseconds timeout = 10s);

// A request with Content-Length; `headers` are "Name: value" lines without CRLF.
std::string post_request(std::string_view target, std::string_view body, const std::vector<std::string>& headers = {});
std::string get_request(std::string_view target, const std::vector<std::string>& headers = {});

// A connected socket to 127.0.0.1:port, with receive and send timeouts; -1 on failure.
int connect_to(uint16_t port, std::chrono::milliseconds timeout = 10s);
bool send_all(int fd, std::string_view bytes);
// Reads until the peer closes or the timeout passes; returns what arrived.
std::string read_until_close(int fd);

// Bodies that the "aggressive" preset compresses well (a long repetitive log).
std::string long_log(size_t lines);
std::string openai_chat_body(bool stream);
std::string anthropic_messages_body(bool stream);
std::string google_generate_body();

// Settings for an in-process proxy: bind 127.0.0.1:0, short timeouts.
quarnex_proxy::ProxyConfig test_proxy_config();
// The "aggressive" preset, so tests do not depend on the machine's configuration.
quarnex_proxy::CompressionSettings test_compression(size_t max_compress_bytes = size_t{8} << 20);

// A proxy server serving on its own thread until destroyed (graceful shutdown).
class RunningProxy {
 public:
  explicit RunningProxy(quarnex_proxy::ProxyConfig config,
                        quarnex_proxy::CompressionSettings compression = test_compression());
  ~RunningProxy();
  uint16_t port() const { return server_.port(); }
  std::vector<std::string> log_lines() const;
  // The log line of the n-th request, waiting for it to be written.
  std::string wait_for_log_line(size_t n, std::chrono::milliseconds timeout = 10s) const;
  void shutdown() { server_.shutdown(); }
  // Waits until the server's run() returned; false on timeout.
  bool wait_stopped(std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<std::string> lines_;
  quarnex_proxy::Server server_;
  Signal stopped_;
  std::thread thread_;
};

}  // namespace proxy_test

// The mocks and the client work on blocking POSIX sockets with receive and send
// timeouts (SO_RCVTIMEO/SO_SNDTIMEO), and use Beast's parsers only as parsers (fed with
// `put`), so no read can outlive its timeout. TLS on the mock side is OpenSSL on the
// same descriptors.
#include "proxy_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include "config/dense_config.h"

namespace proxy_test {

namespace beast = boost::beast;
namespace http = beast::http;

// The flag is set under the lock before notifying, so a waiter cannot check it and then miss the
// wake-up; nothing clears it, so one raise answers every later wait.
void Signal::raise() {
  std::lock_guard lock(mutex_);
  raised_ = true;
  cv_.notify_all();
}

bool Signal::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate returns true at once if raise already ran, absorbs spurious wake-ups, and yields
  // false only when the timeout passes with the flag still clear.
  return cv_.wait_for(lock, timeout, [&] { return raised_; });
}

bool Signal::raised() {
  std::lock_guard lock(mutex_);
  return raised_;
}

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    // Names compare without regard to case and the first match wins, so later duplicates of a
    // header are not returned.
    if (beast::iequals(n, name)) return v;
  }
  return std::nullopt;
}

namespace {

void set_timeouts(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  // The milliseconds are split into whole seconds and microseconds, e.g. 1500 ms becomes 1 s and
  // 500000 us; once a timeout passes, recv and send fail with EAGAIN or EWOULDBLOCK instead of
  // blocking.
  tv.tv_sec = timeout.count() / 1000;
  tv.tv_usec = (timeout.count() % 1000) * 1000;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A listening socket on 127.0.0.1 with a port the system picked.
int listen_loopback(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays zero so bind lets the system pick one, which getsockname then reads back into
  // port.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 512) != 0) {
    ::close(fd);
    throw std::runtime_error("listen failed");
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// One connection, plain or TLS.
class Conn {
 public:
  // Takes ownership of both the descriptor and the TLS object; the destructor frees the TLS object
  // before closing the descriptor underneath it.
  Conn(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Conn() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
  }
  ssize_t read(char* buf, size_t size) {
    if (ssl_ != nullptr) {
      int n = SSL_read(ssl_, buf, static_cast<int>(size));
      // Returns 0 only for a clean TLS close_notify, so a peer that drops the socket without one
      // reads as an error (-1), not as end of stream.
      return n > 0 ? n : (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
    }
    return ::recv(fd_, buf, size, 0);
  }
  bool write(std::string_view bytes) {
    if (ssl_ == nullptr) return send_all(fd_, bytes);
    size_t done = 0;
    // Loops because SSL_write may accept fewer bytes than offered; the plain path gets the same
    // loop from send_all.
    while (done < bytes.size()) {
      int n = SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  void reset() {
    // Linger on with a zero timeout makes close send a reset instead of a normal FIN, so the peer
    // sees the connection reset; fd_ becomes -1 so the destructor does not close it again.
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    if (ssl_ != nullptr) {
      SSL_free(ssl_);
      ssl_ = nullptr;
    }
    ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  SSL* ssl_;
};

// Feeds a Beast parser from the connection until the message is complete.
template <class Parser>
bool read_message(Conn& conn, std::string& pending, Parser& parser, const std::function<void()>& on_progress = {}) {
  // Eager mode lets one put consume both the header and the body bytes behind it. pending carries
  // bytes read past one message into the next call on the same connection, and on_progress runs
  // after each batch so callers see a body as it streams.
  parser.eager(true);
  for (;;) {
    while (!pending.empty() && !parser.is_done()) {
      beast::error_code ec;
      size_t used = parser.put(boost::asio::buffer(pending), ec);
      pending.erase(0, used);
      // need_more and a zero-byte put both mean the parser wants more input than pending holds, so
      // the loop leaves to read from the socket.
      if (ec == http::error::need_more) break;
      if (ec) return false;
      if (used == 0) break;
    }
    if (on_progress) on_progress();
    if (parser.is_done()) return true;
    char buf[16384];
    ssize_t n = conn.read(buf, sizeof buf);
    if (n == 0) {
      // At end of stream a message whose header is done may still be complete, e.g. a body
      // delimited by close; put_eof settles that, and a truncated length-delimited body fails.
      if (!parser.is_header_done()) return false;  // closed before a message began
      beast::error_code ec;
      parser.put_eof(ec);
      if (on_progress) on_progress();
      return !ec && parser.is_done();
    }
    if (n < 0) return false;
    pending.append(buf, static_cast<size_t>(n));
  }
}

class MockExchange : public UpstreamExchange {
 public:
  MockExchange(Conn& conn, ReceivedRequest request) : conn_(conn), request_(std::move(request)) {}
  const ReceivedRequest& request() const override { return request_; }
  bool write(std::string_view bytes) override { return conn_.write(bytes); }
  void reset() override { conn_.reset(); }
  // Reads and discards until the peer closes, which gives true; a receive timeout gives false,
  // while any other read error, such as a reset, counts as the peer having gone.
  bool wait_for_hangup() override {
    char buf[4096];
    for (;;) {
      ssize_t n = conn_.read(buf, sizeof buf);
      if (n == 0) return true;
      if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
  }

 private:
  Conn& conn_;
  ReceivedRequest request_;
};

std::string run(const std::string& command) {
  // Output is discarded, so a failing command is reported only by the exception text naming it.
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
  return command;
}

SSL_CTX* server_tls_context() {
  // Built on first use under the language's thread-safe static initialisation; if loading throws,
  // the initialiser runs again on the next call.
  static SSL_CTX* ctx = [] {
    const TestCertificates& certs = test_certificates();
    SSL_CTX* c = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(c, certs.server_cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(c, certs.server_key.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("cannot load the test server certificate");
    }
    return c;
  }();
  return ctx;
}

}  // namespace

const TestCertificates& test_certificates() {
  static const TestCertificates certs = [] {
    TestCertificates c;
    // The process id in the directory name keeps several test processes on one machine from
    // sharing certificate files.
    c.dir = std::filesystem::temp_directory_path() / ("quarnex-proxy-certs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(c.dir);
    const std::string d = c.dir.string();
    c.ca_cert = c.dir / "ca.pem";
    c.server_cert = c.dir / "server.pem";
    c.server_key = c.dir / "server.key";
    c.other_ca_cert = c.dir / "other-ca.pem";
    // Every key is an unencrypted P-256 key, so no passphrase is needed, and every certificate is
    // valid for two days.
    const std::string ec_key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string ca_ext =
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";
    run("openssl req -x509" + ec_key + " -keyout " + d + "/ca.key -out " + d +
        "/ca.pem -days 2 -subj /CN=QuarnexTestCA" + ca_ext);
    // A second, unrelated CA lets tests present a trust root that did not sign the server
    // certificate.
    run("openssl req -x509" + ec_key + " -keyout " + d + "/other-ca.key -out " + d +
        "/other-ca.pem -days 2 -subj /CN=OtherCA" + ca_ext);
    run("openssl req" + ec_key + " -keyout " + d + "/server.key -out " + d + "/server.csr -subj /CN=localhost");
    {
      // The block closes the stream so the extension file is flushed before openssl reads it.
      std::ofstream ext(c.dir / "ext.cnf");
      // The server certificate names localhost as a DNS subject alternative name, which is why
      // url() gives TLS mocks the host localhost.
      ext << "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
          << "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n";
    }
    run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
        "/ca.key -CAcreateserial -out " + d + "/server.pem -days 2 -extfile " + d + "/ext.cnf");
    // Calling test_certificates from the handler returns the object already built, so the
    // directory is removed once, when the process exits.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(test_certificates().dir, ignored);
    });
    return c;
  }();
  return certs;
}

struct MockUpstream::Impl {
  Handler handler;
  bool tls = false;
  bool keep_requests = true;
  int listen_fd = -1;
  std::thread acceptor;
  mutable std::mutex mutex;
  std::vector<std::thread> workers;
  // finished lines up index by index with workers; each flag is shared with its thread, which sets
  // it on exit.
  std::vector<std::shared_ptr<std::atomic<bool>>> finished;  // one flag per worker

  // Joins the workers that are done, so long runs do not pile up threads. Under `mutex`.
  void reap_finished() {
    for (size_t i = 0; i < workers.size();) {
      if (*finished[i]) {
        workers[i].join();
        // Removal swaps the last entry into slot i in both vectors, keeping them aligned, and i is
        // not advanced so the moved-in worker is checked too.
        workers[i] = std::move(workers.back());
        workers.pop_back();
        finished[i] = std::move(finished.back());
        finished.pop_back();
      } else {
        ++i;
      }
    }
  }
  // Guarded by mutex, since workers append while the test thread reads through received().
  std::vector<ReceivedRequest> received;
  std::atomic<bool> stopping{false};
};

MockUpstream::MockUpstream(Handler handler, bool tls, bool keep_requests) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->tls = tls;
  impl_->keep_requests = keep_requests;
  // Loading the TLS context here makes a certificate failure throw from the constructor, in the
  // caller's thread, not inside a worker.
  if (tls) server_tls_context();
  impl_->listen_fd = listen_loopback(port_);
  impl_->acceptor = std::thread([this] {
    Impl& impl = *impl_;
    for (;;) {
      int fd = ::accept(impl.listen_fd, nullptr, nullptr);
      if (fd < 0) {
        // The destructor sets stopping before shutting the socket down, so the failing accept ends
        // the loop; any other failure is retried.
        if (impl.stopping) return;
        continue;
      }
      ++connections_;
      set_timeouts(fd, 10s);
      // The lock is held while finished workers are reaped and the new one is added, so the
      // destructor's swap never races with a push.
      std::lock_guard lock(impl.mutex);
      impl.reap_finished();
      auto finished = std::make_shared<std::atomic<bool>>(false);
      impl.finished.push_back(finished);
      impl.workers.emplace_back([this, fd, finished] {
        // A destructor marks the worker finished on every return path, including the early ones
        // after a failed handshake or parse.
        struct MarkFinished {
          std::atomic<bool>& flag;
          ~MarkFinished() { flag = true; }
        } mark{*finished};
        Impl& impl = *impl_;
        SSL* ssl = nullptr;
        if (impl.tls) {
          ssl = SSL_new(server_tls_context());
          SSL_set_fd(ssl, fd);
          if (SSL_accept(ssl) != 1) {
            // Built only so its destructor frees the TLS object and closes the descriptor.
            Conn failed(fd, ssl);
            return;
          }
        }
        Conn conn(fd, ssl);
        std::string pending;
        http::request_parser<http::string_body> parser;
        // Lifts Beast's default body limit so large test bodies parse.
        parser.body_limit(std::numeric_limits<uint64_t>::max());
        // Each worker reads exactly one request; when the handler returns, conn is destroyed and
        // the connection closes.
        if (!read_message(conn, pending, parser)) return;
        ReceivedRequest request;
        if (ssl != nullptr) {
          const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
          if (name != nullptr) request.sni = name;
        }
        const auto& msg = parser.get();
        request.method = std::string(msg.method_string());
        request.target = std::string(msg.target());
        for (const auto& f : msg) request.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        request.body = msg.body();
        // With keep_requests off nothing is stored, so received() stays empty.
        if (impl.keep_requests) {
          std::lock_guard lock(impl.mutex);
          impl.received.push_back(request);
        }
        MockExchange exchange(conn, std::move(request));
        impl.handler(exchange);
      });
    }
  });
}

MockUpstream::~MockUpstream() {
  impl_->stopping = true;
  ::shutdown(impl_->listen_fd, SHUT_RDWR);
  impl_->acceptor.join();
  ::close(impl_->listen_fd);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(impl_->mutex);
    workers.swap(impl_->workers);
  }
  // Joined outside the lock; a worker still reading can hold this up to its 10 s socket timeout.
  for (std::thread& t : workers) t.join();
}

std::string MockUpstream::url() const {
  // TLS mocks use localhost to match the name in the test server certificate; plain ones use the
  // loopback address.
  return (impl_->tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::vector<ReceivedRequest> MockUpstream::received() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy taken under the lock, so the caller can inspect it while workers keep
  // appending.
  return impl_->received;
}

struct ConnectProxy::Impl {
  int listen_fd = -1;
  std::thread acceptor;
  mutable std::mutex mutex;
  std::vector<std::thread> workers;
  std::vector<std::string> targets;
  std::atomic<bool> stopping{false};
};

ConnectProxy::ConnectProxy() : impl_(std::make_unique<Impl>()) {
  impl_->listen_fd = listen_loopback(port_);
  impl_->acceptor = std::thread([this] {
    Impl& impl = *impl_;
    for (;;) {
      int fd = ::accept(impl.listen_fd, nullptr, nullptr);
      if (fd < 0) {
        if (impl.stopping) return;
        continue;
      }
      set_timeouts(fd, 10s);
      std::lock_guard lock(impl.mutex);
      impl.workers.emplace_back([this, fd] {
        Impl& impl = *impl_;
        Conn client(fd, nullptr);
        std::string pending;
        http::request_parser<http::empty_body> parser;
        // Anything other than a parsed CONNECT request is dropped without an answer.
        if (!read_message(client, pending, parser) || parser.get().method() != http::verb::connect) return;
        const std::string target(parser.get().target());
        {
          std::lock_guard lock(impl.mutex);
          impl.targets.push_back(target);
        }
        // rfind takes the port after the last colon, so "[::1]:443" also yields 443; the host part
        // is ignored and the tunnel always goes to loopback.
        size_t colon = target.rfind(':');
        uint16_t port = static_cast<uint16_t>(std::stoi(target.substr(colon + 1)));
        int up = connect_to(port);  // every test upstream is on loopback
        if (up < 0) {
          client.write("HTTP/1.1 502 Bad Gateway\r\ncontent-length: 0\r\n\r\n");
          return;
        }
        Conn upstream(up, nullptr);
        if (!client.write("HTTP/1.1 200 Connection Established\r\n\r\n")) return;
        // Each direction copies until its read ends, then shuts down the other side's socket so
        // the opposite loop's read returns too; back captures by reference, so it is joined before
        // the two Conn objects are destroyed.
        std::thread back([&] {
          char buf[16384];
          for (ssize_t n; (n = upstream.read(buf, sizeof buf)) > 0;) {
            if (!client.write(std::string_view(buf, static_cast<size_t>(n)))) break;
          }
          ::shutdown(client.fd(), SHUT_RDWR);
        });
        char buf[16384];
        for (ssize_t n; (n = client.read(buf, sizeof buf)) > 0;) {
          if (!upstream.write(std::string_view(buf, static_cast<size_t>(n)))) break;
        }
        ::shutdown(upstream.fd(), SHUT_RDWR);
        back.join();
      });
    }
  });
}

ConnectProxy::~ConnectProxy() {
  impl_->stopping = true;
  ::shutdown(impl_->listen_fd, SHUT_RDWR);
  impl_->acceptor.join();
  ::close(impl_->listen_fd);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(impl_->mutex);
    workers.swap(impl_->workers);
  }
  for (std::thread& t : workers) t.join();
}

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->targets;
}

std::string json_response(unsigned status, std::string_view body,
                          const std::vector<std::pair<std::string, std::string>>& extra) {
  // The reason phrase is a fixed placeholder; content-length is computed from the body, and extra
  // headers go between content-type and content-length.
  std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\ncontent-type: application/json\r\n";
  for (const auto& [n, v] : extra) out += n + ": " + v + "\r\n";
  out += "content-length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

std::string sse_head() {
  // Declares chunked transfer, so the body that follows must be built with chunk() and end with
  // chunk("").
  return "HTTP/1.1 200 OK\r\ncontent-type: text/event-stream\r\ncache-control: no-cache\r\n"
         "transfer-encoding: chunked\r\n\r\n";
}

std::string chunk(std::string_view data) {
  char size[32];
  // The size line is hexadecimal, so 300 bytes gives "12c"; an empty chunk comes out as
  // "0\r\n\r\n", the chunked terminator.
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

int connect_to(uint16_t port, std::chrono::milliseconds timeout) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Timeouts are set before connecting; on any failure the socket is closed and -1 returned,
  // otherwise the caller owns the descriptor.
  if (fd < 0) return -1;
  set_timeouts(fd, timeout);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE and
    // ending the test process.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string read_until_close(int fd) {
  std::string out;
  char buf[16384];
  // Stops at close, error or receive timeout alike, returning whatever arrived.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

struct ClientConnection::Impl {
  std::unique_ptr<Conn> conn;
  // pending survives between exchanges, so bytes read past one response start the next one on the
  // same connection.
  std::string pending;
};

ClientConnection::ClientConnection(uint16_t port, std::chrono::milliseconds timeout) : impl_(std::make_unique<Impl>()) {
  int fd = connect_to(port, timeout);
  // A failed connect leaves conn null, which connected() reports and exchange turns into the
  // "connect failed" error.
  if (fd >= 0) impl_->conn = std::make_unique<Conn>(fd, nullptr);
}

ClientConnection::~ClientConnection() = default;

bool ClientConnection::connected() const { return impl_->conn != nullptr; }

ClientResponse ClientConnection::exchange(std::string_view raw, const std::function<void(std::string_view)>& on_body) {
  ClientResponse response;
  if (!impl_->conn) {
    response.error = "connect failed";
    return response;
  }
  // The raw bytes go out unchanged, so tests can send malformed or pipelined requests.
  if (!impl_->conn->write(raw)) {
    response.error = "send failed";
    return response;
  }
  http::response_parser<http::string_body> parser;
  parser.body_limit(std::numeric_limits<uint64_t>::max());
  // A HEAD response carries a content-length but no body, and skip tells the parser not to wait
  // for one.
  if (raw.starts_with("HEAD ")) parser.skip(true);
  size_t seen = 0;
  // Passes on only the bytes added since the last call: bodies of 10 then 25 bytes reach on_body
  // as 10 then 15.
  auto progress = [&] {
    if (!parser.is_header_done()) return;
    const std::string& body = parser.get().body();
    if (on_body && body.size() > seen) on_body(std::string_view(body).substr(seen));
    seen = body.size();
  };
  response.complete = read_message(*impl_->conn, impl_->pending, parser, progress);
  // Even an incomplete response reports the status, headers and body parsed so far, next to the
  // error.
  if (parser.is_header_done()) {
    response.status = parser.get().result_int();
    for (const auto& f : parser.get()) {
      std::string name(f.name_string());
      // Names are lower-cased for lookup; when a name repeats, the map keeps the last value.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      response.headers[name] = std::string(f.value());
    }
    response.body = parser.get().body();
  }
  if (!response.complete) response.error = "response incomplete";
  return response;
}

// After close, any further exchange on this object reports "connect failed".
void ClientConnection::close() { impl_->conn.reset(); }

// Opens a fresh connection for this one exchange and closes it on return.
ClientResponse http_exchange(uint16_t port, std::string_view raw, const std::function<void(std::string_view)>& on_body,
                             std::chrono::milliseconds timeout) {
  ClientConnection connection(port, timeout);
  return connection.exchange(raw, on_body);
}

std::string post_request(std::string_view target, std::string_view body, const std::vector<std::string>& headers) {
  std::string out = "POST " + std::string(target) + " HTTP/1.1\r\nhost: localhost\r\n";
  // Each extra header is a complete "name: value" line; content-length is computed, so callers
  // must not add one.
  for (const std::string& h : headers) out += h + "\r\n";
  out += "content-length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

std::string get_request(std::string_view target, const std::vector<std::string>& headers) {
  std::string out = "GET " + std::string(target) + " HTTP/1.1\r\nhost: localhost\r\n";
  for (const std::string& h : headers) out += h + "\r\n";
  // The blank line ends the header block; no body or content-length is sent.
  return out + "\r\n";
}

std::string long_log(size_t lines) {
  std::string out;
  for (size_t i = 0; i < lines; ++i) {
    // The seconds run 10 to 59 (i = 55 gives 15), so each line has the same shape; the line ends
    // in a literal backslash-n, the JSON escape for a newline, because the text is spliced
    // straight into a JSON string.
    out += "2024-01-01 12:00:" + std::to_string(10 + i % 50) +
           " INFO worker-3 processed batch id=" + std::to_string(i) + " status=ok latency=12ms\\n";
  }
  return out;
}

// Agents' requests: the question, a tool call and the log the tool returned, which
// is what the tool-output stage compresses.
std::string openai_chat_body(bool stream) {
  // The log is inserted as the content of the last tool message, which is already JSON-escaped by
  // long_log.
  return R"({"model":"gpt-4o",)" + std::string(stream ? R"("stream":true,)" : "") +
         R"("messages":[{"role":"system","content":"You are a helpful assistant."},)"
         R"({"role":"user","content":"Why is the build slow?"},)"
         R"({"role":"assistant","content":null,"tool_calls":[{"id":"call_1","type":"function",)"
         R"("function":{"name":"read_log","arguments":"{}"}}]},)"
         R"({"role":"tool","tool_call_id":"call_1","content":")" +
         long_log(200) + R"("}]})";
}

std::string anthropic_messages_body(bool stream) {
  return R"({"model":"claude-sonnet-4-5","max_tokens":256,)" + std::string(stream ? R"("stream":true,)" : "") +
         R"("system":"You are a helpful assistant.","messages":[{"role":"user","content":"Why is the build slow?"},)"
         R"({"role":"assistant","content":[{"type":"tool_use","id":"toolu_1","name":"read_log","input":{}}]},)"
         R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_1","content":")" +
         long_log(200) + R"("}]}]})";
}

std::string google_generate_body() {
  return R"({"contents":[{"role":"user","parts":[{"text":"Why is the build slow?"}]},)"
         R"({"role":"model","parts":[{"functionCall":{"name":"read_log","args":{}}}]},)"
         R"({"role":"user","parts":[{"functionResponse":{"name":"read_log","response":{"output":")" +
         long_log(200) + R"("}}}]}]})";
}

quarnex_proxy::ProxyConfig test_proxy_config() {
  quarnex_proxy::ProxyConfig config = quarnex_proxy::default_proxy_config();
  // Port 0 lets the system pick the listening port, and every timeout is cut to a few seconds so a
  // stuck exchange fails the test quickly.
  config.bind = {"127.0.0.1", 0};
  config.header_timeout = 5s;
  config.body_timeout = 5s;
  config.connect_timeout = 3s;
  config.upstream_timeout = 5s;
  config.client_write_timeout = 5s;
  config.drain_timeout = 5s;
  return config;
}

quarnex_proxy::CompressionSettings test_compression(size_t max_compress_bytes) {
  quarnex_proxy::CompressionSettings settings;
  settings.preset = quarnex_core::config::DenseConfig::preset("aggressive");
  settings.max_compress_bytes = max_compress_bytes;
  return settings;
}

// The log callback appends each line under mutex_ and wakes wait_for_log_line.
RunningProxy::RunningProxy(quarnex_proxy::ProxyConfig config, quarnex_proxy::CompressionSettings compression)
    : server_(std::move(config), std::move(compression), [this](const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        cv_.notify_all();
      }) {
  // Listening happens before the run thread starts, so the port is bound once the constructor
  // returns, and a failure throws with the server's error text.
  quarnex_core::Status listening = server_.listen();
  if (!listening.ok()) throw std::runtime_error(listening.error().full());
  thread_ = std::thread([this] {
    server_.run();
    // Raised after run returns, which wait_stopped observes.
    stopped_.raise();
  });
}

RunningProxy::~RunningProxy() {
  // Shutdown makes run return, so the join does not wait forever.
  server_.shutdown();
  thread_.join();
}

bool RunningProxy::wait_stopped(std::chrono::milliseconds timeout) { return stopped_.wait(timeout); }

std::vector<std::string> RunningProxy::log_lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::string RunningProxy::wait_for_log_line(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // n counts from zero, so n = 0 waits for the first line; an empty string means the line did not
  // arrive within the timeout.
  if (!cv_.wait_for(lock, timeout, [&] { return lines_.size() > n; })) return "";
  return lines_[n];
}

}  // namespace proxy_test

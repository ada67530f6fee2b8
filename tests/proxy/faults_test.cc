// Faults on either side of the proxy: each gets a defined outcome, and the proxy keeps
// serving afterwards.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "proxy_harness.h"

namespace proxy_test {
namespace {

using quarnex_core::Provider;

// One provider route to drive a fault through, and a fragment that only that provider's error body
// contains.
struct RouteCase {
  const char* name;
  Provider provider;
  std::string target;
  std::string body;
  std::string error_field;  // what the provider's error shape must contain
};

std::vector<RouteCase> route_cases(unsigned status) {
  // Only Google's fragment depends on the status; the OpenAI and Anthropic fragments are prefixes
  // shared by their 502 and 504 bodies.
  const std::string google_status = status == 504 ? R"("status":"DEADLINE_EXCEEDED")" : R"("status":"UNAVAILABLE")";
  return {
      {"openai", Provider::OpenAi, "/v1/chat/completions", openai_chat_body(false),
       R"({"error":{"message":"quarnex proxy: )"},
      {"anthropic", Provider::Anthropic, "/v1/messages", anthropic_messages_body(false),
       R"({"type":"error","error":{"type":")"},
      {"google", Provider::Google, "/v1beta/models/gemini-2.0-flash:generateContent", google_generate_body(),
       google_status},
  };
}

// After each fault, the health page must still answer 200 on the same proxy.
void expect_serving(const RunningProxy& proxy) {
  ClientResponse health = http_exchange(proxy.port(), get_request("/quarnex/health"));
  EXPECT_EQ(health.status, 200u) << "the proxy stopped serving";
}

// A port nothing listens on.
uint16_t closed_port() {
  // The mock is destroyed on return, so the port it bound is left with nothing listening.
  MockUpstream gone([](UpstreamExchange&) {});
  return gone.port();
}

TEST(ProxyFaults, UnreachableUpstreamGives502InTheProviderShape) {
  const uint16_t port = closed_port();
  for (const RouteCase& c : route_cases(502)) {
    quarnex_proxy::ProxyConfig config = test_proxy_config();
    // A fresh proxy per case, with only the route under test pointed at the dead port.
    config.upstream(c.provider) = quarnex_proxy::parse_upstream_url("http://127.0.0.1:" + std::to_string(port)).value();
    RunningProxy proxy(config);
    ClientResponse r = http_exchange(proxy.port(), post_request(c.target, c.body));
    ASSERT_TRUE(r.complete) << c.name << ": " << r.error;
    EXPECT_EQ(r.status, 502u) << c.name;
    EXPECT_EQ(r.headers["content-type"], "application/json") << c.name;
    EXPECT_TRUE(quarnex_core::json::parse(r.body).ok()) << c.name << ": " << r.body;
    EXPECT_NE(r.body.find(c.error_field), std::string::npos) << c.name << ": " << r.body;
    // The first log line records the failed request, with its status and cause.
    std::string line = proxy.wait_for_log_line(0);
    EXPECT_NE(line.find("status=502"), std::string::npos) << line;
    EXPECT_NE(line.find("connecting to upstream failed"), std::string::npos) << line;
    expect_serving(proxy);
  }
}

TEST(ProxyFaults, UpstreamSlowerThanTheTimeoutGives504InTheProviderShape) {
  for (const RouteCase& c : route_cases(504)) {
    Signal release;
    MockUpstream slow([&](UpstreamExchange& x) {
      // The mock holds its answer for up to 5 s, far beyond the 300 ms upstream timeout.
      release.wait(5s);
      x.write(json_response(200, "{}"));
    });
    quarnex_proxy::ProxyConfig config = test_proxy_config();
    config.upstream_timeout = 300ms;
    config.upstream(c.provider) = quarnex_proxy::parse_upstream_url(slow.url()).value();
    RunningProxy proxy(config);
    const auto start = std::chrono::steady_clock::now();
    ClientResponse r = http_exchange(proxy.port(), post_request(c.target, c.body));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Raised once the client has its answer, so the mock thread ends at once instead of waiting
    // out the 5 s.
    release.raise();
    ASSERT_TRUE(r.complete) << c.name << ": " << r.error;
    EXPECT_EQ(r.status, 504u) << c.name;
    EXPECT_NE(r.body.find(c.error_field), std::string::npos) << c.name << ": " << r.body;
    // Under 4 s shows the 504 came from the proxy's timeout, not from the mock finally answering
    // at 5 s.
    EXPECT_LT(waited, 4s) << c.name;
    expect_serving(proxy);
  }
}

TEST(ProxyFaults, UpstreamResetMidStreamTruncatesTheClientResponse) {
  MockUpstream upstream([](UpstreamExchange& x) {
    x.write(sse_head() + chunk("data: {\"n\":1}\n\n"));
    std::this_thread::sleep_for(50ms);
    // The reset comes after one event and a 50 ms pause, so the head and the first event have
    // already reached the client; the body must be that event alone.
    x.reset();
  });
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  RunningProxy proxy(config);
  ClientResponse r = http_exchange(proxy.port(), post_request("/v1/chat/completions", openai_chat_body(true)));
  EXPECT_EQ(r.status, 200u);
  EXPECT_FALSE(r.complete);  // no made-up end of the stream
  EXPECT_EQ(r.body, "data: {\"n\":1}\n\n");
  std::string line = proxy.wait_for_log_line(0);
  EXPECT_NE(line.find("upstream failed mid-response"), std::string::npos) << line;
  expect_serving(proxy);
}

TEST(ProxyFaults, ClientHangingUpClosesTheUpstreamRequest) {
  struct Case {
    const char* name;
    bool streaming;  // the client hangs up mid-stream, or while the upstream thinks
  };
  for (Case c : {Case{"mid-stream", true}, Case{"before the response", false}}) {
    Signal upstream_closed;
    MockUpstream upstream([&](UpstreamExchange& x) {
      if (!c.streaming) {
        // Without streaming, the mock never answers and only waits for the proxy to close its
        // side.
        if (x.wait_for_hangup()) upstream_closed.raise();
        return;
      }
      x.write(sse_head());
      // A failed write means the proxy has closed the upstream connection.
      for (int i = 0; i < 250; ++i) {  // 5 s of events unless the proxy hangs up first
        if (!x.write(chunk("data: {\"n\":" + std::to_string(i) + "}\n\n"))) {
          upstream_closed.raise();
          return;
        }
        std::this_thread::sleep_for(20ms);
      }
    });
    quarnex_proxy::ProxyConfig config = test_proxy_config();
    config.upstream_timeout = 10s;
    config.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
    RunningProxy proxy(config);
    int fd = connect_to(proxy.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, post_request("/v1/chat/completions", openai_chat_body(c.streaming))));
    if (c.streaming) {
      char buf[512];
      ASSERT_GT(::recv(fd, buf, sizeof buf, 0), 0) << c.name;  // the stream has started
    } else {
      std::this_thread::sleep_for(200ms);  // the request is with the upstream
    }
    const auto hung_up = std::chrono::steady_clock::now();
    ::close(fd);
    // Closing the client socket must close the upstream request within 3 s, in both cases.
    EXPECT_TRUE(upstream_closed.wait(3s)) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - hung_up, 3s) << c.name;
    std::string line = proxy.wait_for_log_line(0);
    EXPECT_NE(line.find("client disconnected"), std::string::npos) << c.name << ": " << line;
    expect_serving(proxy);
  }
}

TEST(ProxyFaults, ASlowHeaderClientIsCutOffWhileOthersAreServed) {
  MockUpstream upstream([](UpstreamExchange& x) { x.write(json_response(200, "{\"ok\":true}")); });
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.header_timeout = 2s;
  config.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  RunningProxy proxy(config);
  int fd = connect_to(proxy.port());
  ASSERT_GE(fd, 0);
  // A complete head whose body never arrives; sent at one byte per second, it would take over a
  // minute, against a 2 s header timeout.
  const std::string head = "POST /v1/chat/completions HTTP/1.1\r\nhost: x\r\ncontent-length: 2\r\n\r\n";
  const auto start = std::chrono::steady_clock::now();
  // Another client arrives half a second in, while the slow one is still sending, and must get the
  // upstream's answer normally.
  std::thread others([&] {
    std::this_thread::sleep_for(500ms);
    ClientResponse r = http_exchange(proxy.port(), post_request("/v1/embeddings", "{}"));
    EXPECT_EQ(r.body, "{\"ok\":true}");
  });
  // One byte a second, as a slow-loris client does; the proxy closes the connection
  // when the header deadline passes.
  size_t sent = 0;
  for (; sent < head.size(); ++sent) {
    if (!send_all(fd, head.substr(sent, 1))) break;
    char buf[256];
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    // The non-blocking recv returns -1 while nothing has arrived; 0 means the proxy closed the
    // connection, and a 408 status line means it answered the timeout before closing.
    if (n == 0 || (n > 0 && std::string_view(buf, n).starts_with("HTTP/1.1 408"))) break;
    std::this_thread::sleep_for(1s);
  }
  const auto cut_after = std::chrono::steady_clock::now() - start;
  others.join();
  ::close(fd);
  // Fewer bytes sent than the head holds: the proxy cut the connection before the head was
  // complete.
  EXPECT_LT(sent, head.size());
  EXPECT_LT(cut_after, 5s);
  // The slow client's request never reached the upstream.
  EXPECT_TRUE(upstream.received().size() == 1u);  // only the other client's request
  expect_serving(proxy);
}

TEST(ProxyFaults, TwoHundredConcurrentStreamsAllComplete) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // Each of the 200 streams holds several descriptors (client, proxy and mock ends), so the soft
  // limit is raised to 2048 where the hard limit allows.
  if (limit.rlim_cur < 2048 && limit.rlim_max >= 2048) {
    limit.rlim_cur = 2048;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  constexpr int CLIENTS = 200;
  std::atomic<int> open_streams{0};
  std::atomic<int> most_open{0};
  MockUpstream upstream([&](UpstreamExchange& x) {
    int now = ++open_streams;
    // Lock-free maximum: on failure compare_exchange_weak reloads `seen`, and the loop stops once
    // the stored maximum is at least `now`.
    for (int seen = most_open; now > seen && !most_open.compare_exchange_weak(seen, now);) {}
    x.write(sse_head());
    for (int i = 0; i < 3; ++i) {
      x.write(chunk("data: " + x.request().body + "\n\n"));
      std::this_thread::sleep_for(100ms);
    }
    --open_streams;
    // Decremented before the last chunk, so the count covers only streams still sending events.
    x.write(LAST_CHUNK);
  });
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  RunningProxy proxy(config);
  std::vector<std::thread> clients;
  std::atomic<int> exact{0};
  for (int i = 0; i < CLIENTS; ++i) {
    clients.emplace_back([&, i] {
      const std::string body =
          R"({"model":"gpt-4o","stream":true,"messages":[{"role":"user","content":"n)" + std::to_string(i) + R"("}]})";
      ClientResponse r = http_exchange(proxy.port(), post_request("/v1/chat/completions", body), {}, 30s);
      // The mock echoes the body it received: every client gets its own stream back.
      if (r.complete && r.status == 200 && r.body.find("n" + std::to_string(i) + "\"") != std::string::npos &&
          r.body.size() > 3 * 6) {
        ++exact;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(exact.load(), CLIENTS);
  EXPECT_GT(most_open.load(), CLIENTS / 2);  // the streams really were open at the same time
  // Exactly one upstream request per client: no retries and no lost requests.
  EXPECT_EQ(upstream.received().size(), static_cast<size_t>(CLIENTS));
  expect_serving(proxy);
}

TEST(ProxyFaults, ShutdownLetsOpenStreamsFinishAndRefusesNewConnections) {
  Signal first_seen;
  MockUpstream upstream([&](UpstreamExchange& x) {
    x.write(sse_head() + chunk("data: 1\n\n"));
    first_seen.wait(5s);
    std::this_thread::sleep_for(300ms);
    x.write(chunk("data: 2\n\n") + std::string(LAST_CHUNK));
  });
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  RunningProxy proxy(config);
  // Opened and used before shutdown, then left idle; the shutdown must close it rather than wait
  // for another request on it.
  ClientConnection idle(proxy.port());  // a kept-alive connection with no request in flight
  ASSERT_EQ(idle.exchange(get_request("/quarnex/health")).status, 200u);
  const uint16_t port = proxy.port();
  std::string streamed;
  ClientResponse r =
      http_exchange(port, post_request("/v1/chat/completions", openai_chat_body(true)), [&](std::string_view part) {
        streamed += part;
        if (!first_seen.raised()) {
          // Shutdown starts on the first streamed part, while this stream is still open; the new
          // connection attempt that follows must then fail within 1 s.
          proxy.shutdown();
          std::this_thread::sleep_for(100ms);
          EXPECT_LT(connect_to(port, 1s), 0) << "still accepting";
          // Only now does the mock send the second event and end the stream, so the stream
          // finishes after shutdown has begun.
          first_seen.raise();
        }
      });
  EXPECT_TRUE(r.complete) << r.error;
  EXPECT_EQ(r.body, "data: 1\n\ndata: 2\n\n");
  EXPECT_TRUE(proxy.wait_stopped(5s));
  ClientResponse after = idle.exchange(get_request("/quarnex/health"));
  EXPECT_FALSE(after.complete) << "an idle connection outlived the shutdown";
}

TEST(ProxyFaults, ListeningBeyondLoopbackNeedsTheExplicitFlag) {
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  // Port 0 asks the system for any free port, so only the host decides whether listening is
  // refused.
  config.bind = {"0.0.0.0", 0};
  // Log lines are dropped; only the status of listen is checked.
  quarnex_proxy::Server refused(config, test_compression(), [](const std::string&) {});
  quarnex_core::Status status = refused.listen();
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().full().find("--allow-remote"), std::string::npos) << status.error().full();
  config.allow_remote = true;
  quarnex_proxy::Server allowed(config, test_compression(), [](const std::string&) {});
  EXPECT_TRUE(allowed.listen().ok());
  // After listening, port() reports the port the system chose, not the 0 from the configuration.
  EXPECT_NE(allowed.port(), 0);
}

}  // namespace
}  // namespace proxy_test

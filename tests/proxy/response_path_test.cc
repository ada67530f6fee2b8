// The response path: streams relayed event by event, compressed and error responses
// relayed byte for byte, keep-alive between requests.
#include <gtest/gtest.h>

#include "proxy_harness.h"

namespace proxy_test {
namespace {

using quarnex_core::Provider;

quarnex_proxy::ProxyConfig config_for(Provider provider, const MockUpstream& upstream) {
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.upstream(provider) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  return config;
}

TEST(ProxyResponsePath, StreamsReachTheClientEventByEvent) {
  struct Case {
    const char* name;
    Provider provider;
    std::string target;
    std::string body;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"openai chat",
       Provider::OpenAi,
       "/v1/chat/completions",
       openai_chat_body(true),
       {"data: {\"choices\":[{\"delta\":{\"content\":\"Hel\"}}]}\n\n",
        "data: {\"choices\":[{\"delta\":{\"content\":\"lo\"}}]}\n\n", "data: [DONE]\n\n"}},
      {"anthropic messages",
       Provider::Anthropic,
       "/v1/messages",
       anthropic_messages_body(true),
       {"event: message_start\ndata: {\"type\":\"message_start\"}\n\n",
        "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\"Hi\"}}\n\n",
        "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"}},
      {"google stream",
       Provider::Google,
       "/v1beta/models/gemini-2.0-flash:streamGenerateContent?alt=sse",
       google_generate_body(),
       {"data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Hi\"}]}}]}\r\n\r\n",
        "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\" there\"}]}}]}\r\n\r\n"}},
  };
  for (const Case& c : cases) {
    Signal first_seen;
    bool first_before_last = false;
    MockUpstream upstream([&](UpstreamExchange& x) {
      x.write(sse_head() + chunk(c.events.front()));
      // The rest waits until the client has the first event (or 5 s have passed): a
      // proxy that buffered the stream would make the client wait for the end.
      first_before_last = first_seen.wait(5s);
      for (size_t i = 1; i < c.events.size(); ++i) x.write(chunk(c.events[i]));
      x.write(LAST_CHUNK);
    });
    RunningProxy proxy(config_for(c.provider, upstream));
    std::string streamed;
    ClientResponse response = http_exchange(proxy.port(), post_request(c.target, c.body, {"Authorization: Bearer k"}),
                                            [&](std::string_view part) {
                                              streamed += part;
                                              if (streamed.find(c.events.front()) == 0) first_seen.raise();
                                            });
    ASSERT_TRUE(response.complete) << c.name << ": " << response.error;
    EXPECT_TRUE(first_before_last) << c.name;
    std::string all;
    for (const std::string& e : c.events) all += e;
    EXPECT_EQ(response.body, all) << c.name;
    EXPECT_EQ(response.headers["content-type"], "text/event-stream") << c.name;
    EXPECT_EQ(response.headers["cache-control"], "no-cache") << c.name;
  }
}

TEST(ProxyResponsePath, ResponsesAreRelayedByteForByte) {
  std::string gzip_bytes =
      std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + std::string("opaque\xff\x00\x01", 9);
  gzip_bytes += std::string(70000, '\x7f');  // larger than one relay buffer
  const std::string brotli_bytes("\x0b\x80\x00\x00{\"x\":1}\x03", 12);
  struct Case {
    const char* name;
    std::string upstream_response;
    unsigned status;
    std::string body;
    std::map<std::string, std::string> headers;
  };
  const Case cases[] = {
      {"gzip with length",
       json_response(200, gzip_bytes, {{"content-encoding", "gzip"}}),
       200,
       gzip_bytes,
       {{"content-encoding", "gzip"}, {"content-length", std::to_string(gzip_bytes.size())}}},
      {"br chunked",
       "HTTP/1.1 200 OK\r\ncontent-encoding: br\r\ntransfer-encoding: chunked\r\n\r\n" +
           chunk(brotli_bytes.substr(0, 5)) + chunk(brotli_bytes.substr(5)) + std::string(LAST_CHUNK),
       200,
       brotli_bytes,
       {{"content-encoding", "br"}, {"transfer-encoding", "chunked"}}},
      {"rate limited",
       json_response(429, R"({"error":{"message":"slow down"}})", {{"retry-after", "7"}, {"x-request-id", "req-1"}}),
       429,
       R"({"error":{"message":"slow down"}})",
       {{"retry-after", "7"}, {"x-request-id", "req-1"}}},
      {"close-delimited",
       "HTTP/1.0 200 OK\r\ncontent-type: text/plain\r\n\r\nuntil the end",
       200,
       "until the end",
       {{"content-type", "text/plain"}}},
      {"no content", "HTTP/1.1 204 No Content\r\nx-a: b\r\n\r\n", 204, "", {{"x-a", "b"}}},
  };
  for (const Case& c : cases) {
    MockUpstream upstream([&](UpstreamExchange& x) { x.write(c.upstream_response); });
    RunningProxy proxy(config_for(Provider::OpenAi, upstream));
    ClientResponse response = http_exchange(
        proxy.port(), post_request("/v1/chat/completions", openai_chat_body(false), {"Accept-Encoding: gzip, br"}));
    ASSERT_TRUE(response.complete) << c.name << ": " << response.error;
    EXPECT_EQ(response.status, c.status) << c.name;
    EXPECT_EQ(response.body, c.body) << c.name;
    for (const auto& [n, v] : c.headers) EXPECT_EQ(response.headers[n], v) << c.name << " " << n;
    ASSERT_EQ(upstream.received().size(), 1u);
    EXPECT_EQ(upstream.received()[0].header("accept-encoding"), "gzip, br") << c.name;
  }
}

TEST(ProxyResponsePath, AnHttp10ClientGetsAStreamEndedByTheClose) {
  MockUpstream upstream([](UpstreamExchange& x) {
    x.write(sse_head() + chunk("data: 1\n\n") + chunk("data: 2\n\n") + std::string(LAST_CHUNK));
  });
  RunningProxy proxy(config_for(Provider::OpenAi, upstream));
  std::string raw = post_request("/v1/chat/completions", openai_chat_body(true));
  raw.replace(raw.find("HTTP/1.1"), 8, "HTTP/1.0");
  ClientResponse r = http_exchange(proxy.port(), raw);
  ASSERT_TRUE(r.complete) << r.error;
  EXPECT_EQ(r.body, "data: 1\n\ndata: 2\n\n");
  EXPECT_EQ(r.headers.count("transfer-encoding"), 0u);
  EXPECT_EQ(r.headers["connection"], "close");
}

TEST(ProxyResponsePath, AKeptAliveConnectionCarriesSeveralRequests) {
  MockUpstream upstream([](UpstreamExchange& x) {
    x.write(json_response(200, "{\"echo\":" + std::to_string(x.request().body.size()) + "}"));
  });
  RunningProxy proxy(config_for(Provider::OpenAi, upstream));
  ClientConnection connection(proxy.port());
  ASSERT_TRUE(connection.connected());
  for (int i = 0; i < 3; ++i) {
    ClientResponse r = connection.exchange(post_request("/v1/embeddings", "{\"n\":" + std::to_string(i * 100) + "}"));
    ASSERT_TRUE(r.complete) << i << ": " << r.error;
    EXPECT_EQ(r.body, "{\"echo\":" + std::to_string(i == 0 ? 7 : 9) + "}") << i;
  }
  ClientResponse health = connection.exchange(get_request("/quarnex/health"));
  EXPECT_EQ(health.status, 200u);
  EXPECT_EQ(upstream.received().size(), 3u);
}

}  // namespace
}  // namespace proxy_test

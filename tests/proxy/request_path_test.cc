// The request path through a real proxy server: routing to each provider's upstream,
// compressed bodies that stay valid and keep their auth headers, header rewriting, and
// the cases where the client's bytes must go upstream unchanged.
#include <zlib.h>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "proxy_harness.h"

namespace proxy_test {
namespace {

using quarnex_core::Provider;

constexpr std::string_view UPSTREAM_BODY = R"({"id":"resp-1","object":"chat.completion","note":"from the mock"})";

// One mock per provider answering a fixed JSON body, and a proxy pointed at them.
struct ThreeUpstreams {
  MockUpstream openai{[](UpstreamExchange& x) { x.write(json_response(200, UPSTREAM_BODY)); }};
  MockUpstream anthropic{[](UpstreamExchange& x) { x.write(json_response(200, UPSTREAM_BODY)); }};
  MockUpstream google{[](UpstreamExchange& x) { x.write(json_response(200, UPSTREAM_BODY)); }};

  quarnex_proxy::ProxyConfig config() const {
    quarnex_proxy::ProxyConfig c = test_proxy_config();
    c.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url(openai.url()).value();
    c.upstream(Provider::Anthropic) = quarnex_proxy::parse_upstream_url(anthropic.url()).value();
    c.upstream(Provider::Google) = quarnex_proxy::parse_upstream_url(google.url()).value();
    return c;
  }
  const MockUpstream& of(Provider p) const {
    return p == Provider::OpenAi ? openai : p == Provider::Anthropic ? anthropic : google;
  }
};

std::string openai_responses_body() {
  return R"({"model":"gpt-4o","input":[{"role":"user","content":"Why is the build slow?"},)"
         R"({"type":"function_call","call_id":"call_1","name":"read_log","arguments":"{}"},)"
         R"({"type":"function_call_output","call_id":"call_1","output":")" +
         long_log(200) + R"("}]})";
}

std::string gzip(std::string_view text) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, text.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

TEST(ProxyRequestPath, CompressedRoutesReachTheirProviderSmallerWithAuthIntact) {
  struct Case {
    const char* name;
    Provider provider;
    std::string target;
    std::string body;
    std::vector<std::pair<std::string, std::string>> auth;  // must arrive as sent
    const char* route;
  };
  const Case cases[] = {
      {"openai chat",
       Provider::OpenAi,
       "/v1/chat/completions",
       openai_chat_body(false),
       {{"Authorization", "Bearer sk-test-SECRET-1"}, {"OpenAI-Organization", "org-SECRET-2"}},
       "openai.chat"},
      {"openai responses",
       Provider::OpenAi,
       "/v1/responses",
       openai_responses_body(),
       {{"Authorization", "Bearer sk-test-SECRET-3"}},
       "openai.responses"},
      {"anthropic messages",
       Provider::Anthropic,
       "/v1/messages",
       anthropic_messages_body(false),
       {{"x-api-key", "sk-ant-SECRET-4"}, {"anthropic-version", "2023-06-01"}, {"anthropic-beta", "tools-2024"}},
       "anthropic.messages"},
      {"google v1beta",
       Provider::Google,
       "/v1beta/models/gemini-2.0-flash:generateContent",
       google_generate_body(),
       {{"x-goog-api-key", "AIza-SECRET-5"}},
       "google.generate"},
      {"google v1",
       Provider::Google,
       "/v1/models/gemini-2.0-flash:generateContent",
       google_generate_body(),
       {{"x-goog-api-key", "AIza-SECRET-6"}},
       "google.generate"},
  };
  ThreeUpstreams upstreams;
  RunningProxy proxy(upstreams.config());
  size_t requests = 0;
  for (const Case& c : cases) {
    std::vector<std::string> headers = {"Content-Type: application/json", "Connection: keep-alive, X-Hop", "X-Hop: 1",
                                        "Keep-Alive: timeout=5", "X-Custom: kept"};
    for (const auto& [n, v] : c.auth) headers.push_back(n + ": " + v);
    ClientResponse response = http_exchange(proxy.port(), post_request(c.target, c.body, headers));
    ASSERT_TRUE(response.complete) << c.name << ": " << response.error;
    EXPECT_EQ(response.status, 200u) << c.name;
    EXPECT_EQ(response.body, UPSTREAM_BODY) << c.name;

    std::vector<ReceivedRequest> got = upstreams.of(c.provider).received();
    ASSERT_FALSE(got.empty()) << c.name;
    const ReceivedRequest& r = got.back();
    EXPECT_EQ(r.method, "POST") << c.name;
    EXPECT_EQ(r.target, c.target) << c.name;
    EXPECT_LT(r.body.size(), c.body.size()) << c.name;
    EXPECT_TRUE(quarnex_core::json::parse(r.body).ok()) << c.name;
    EXPECT_EQ(r.header("content-length"), std::to_string(r.body.size())) << c.name;
    EXPECT_EQ(r.header("host"), "127.0.0.1:" + std::to_string(upstreams.of(c.provider).port())) << c.name;
    for (const auto& [n, v] : c.auth) EXPECT_EQ(r.header(n), v) << c.name << " " << n;
    EXPECT_EQ(r.header("x-custom"), "kept") << c.name;
    EXPECT_EQ(r.header("content-type"), "application/json") << c.name;
    for (const char* hop : {"x-hop", "keep-alive"}) EXPECT_FALSE(r.header(hop)) << c.name << " " << hop;

    std::string line = proxy.wait_for_log_line(requests++);
    EXPECT_NE(line.find(c.route), std::string::npos) << line;
    EXPECT_NE(line.find("tokens="), std::string::npos) << line;
    EXPECT_NE(line.find("upstream=200"), std::string::npos) << line;
    for (const auto& [n, v] : c.auth) EXPECT_EQ(line.find(v), std::string::npos) << "log shows " << n << ": " << line;
  }
}

TEST(ProxyRequestPath, OtherPathsAndMethodsAreForwardedUnchanged) {
  struct Case {
    const char* name;
    Provider provider;
    std::string raw;
    std::string target;
    std::string body;
  };
  const std::string pretty = "{\n  \"model\": \"text-embedding-3-small\",\n  \"input\": \"a   b\"\n}";
  const std::string count = anthropic_messages_body(false);
  const Case cases[] = {
      {"openai model list", Provider::OpenAi, get_request("/v1/models", {"Authorization: Bearer k"}), "/v1/models", ""},
      {"anthropic model list", Provider::Anthropic,
       get_request("/v1/models?limit=5", {"x-api-key: k", "anthropic-version: 2023-06-01"}), "/v1/models?limit=5", ""},
      {"anthropic count_tokens", Provider::Anthropic,
       post_request("/v1/messages/count_tokens", count, {"x-api-key: k", "anthropic-version: 2023-06-01"}),
       "/v1/messages/count_tokens", count},
      {"openai embeddings", Provider::OpenAi, post_request("/v1/embeddings", pretty, {"Authorization: Bearer k"}),
       "/v1/embeddings", pretty},
      {"google model list", Provider::Google, get_request("/v1beta/models", {"x-goog-api-key: k"}), "/v1beta/models",
       ""},
      {"chat path by PUT", Provider::OpenAi,
       "PUT /v1/chat/completions HTTP/1.1\r\nhost: x\r\ncontent-length: 9\r\n\r\n{\"a\":  1}", "/v1/chat/completions",
       "{\"a\":  1}"},
  };
  ThreeUpstreams upstreams;
  RunningProxy proxy(upstreams.config());
  for (const Case& c : cases) {
    size_t before = upstreams.of(c.provider).received().size();
    ClientResponse response = http_exchange(proxy.port(), c.raw);
    ASSERT_TRUE(response.complete) << c.name << ": " << response.error;
    EXPECT_EQ(response.body, UPSTREAM_BODY) << c.name;
    std::vector<ReceivedRequest> got = upstreams.of(c.provider).received();
    ASSERT_EQ(got.size(), before + 1) << c.name;
    EXPECT_EQ(got.back().target, c.target) << c.name;
    EXPECT_EQ(got.back().body, c.body) << c.name;
    EXPECT_EQ(got.back().method, c.raw.substr(0, c.raw.find(' '))) << c.name;
  }
}

TEST(ProxyRequestPath, BodiesThatCannotOrMustNotBeCompressedGoUpstreamByteForByte) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> headers;
    void (*edit)(quarnex_proxy::ProxyConfig&, quarnex_proxy::CompressionSettings&);
    const char* log_reason;
  };
  const std::string big = openai_chat_body(false);
  const Case cases[] = {
      {"not JSON", "this is not { json", {}, [](auto&, auto&) {}, "body is not JSON"},
      {"truncated JSON", big.substr(0, big.size() / 2), {}, [](auto&, auto&) {}, "body is not JSON"},
      {"binary", std::string("\x00\xff\xfe{\x01", 5), {}, [](auto&, auto&) {}, "body is not JSON"},
      {"over the compression limit",
       big,
       {},
       [](auto&, auto& s) { s.max_compress_bytes = 1000; },
       "body over the compression limit"},
      {"excluded provider",
       big,
       {},
       [](auto& c, auto&) { c.exclude_providers = {Provider::OpenAi}; },
       "excluded from compression"},
      {"excluded host", big, {}, [](auto& c, auto&) { c.exclude_hosts = {"127.0.0.1"}; }, "excluded from compression"},
      {"corrupt gzip", "\x1f\x8b\x08\x01garbage", {"Content-Encoding: gzip"}, [](auto&, auto&) {}, "gzip body is"},
      {"brotli is not decoded",
       "\x0b\x02\x80{}\x03",
       {"Content-Encoding: br"},
       [](auto&, auto&) {},
       "content-encoding not decoded"},
  };
  for (const Case& c : cases) {
    MockUpstream upstream([](UpstreamExchange& x) { x.write(json_response(200, UPSTREAM_BODY)); });
    quarnex_proxy::ProxyConfig config = test_proxy_config();
    config.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
    quarnex_proxy::CompressionSettings settings = test_compression();
    c.edit(config, settings);
    RunningProxy proxy(config, settings);
    std::vector<std::string> headers = c.headers;
    headers.push_back("Authorization: Bearer sk-x");
    ClientResponse response = http_exchange(proxy.port(), post_request("/v1/chat/completions", c.body, headers));
    ASSERT_TRUE(response.complete) << c.name << ": " << response.error;
    EXPECT_EQ(response.body, UPSTREAM_BODY) << c.name;
    std::vector<ReceivedRequest> got = upstream.received();
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].body, c.body) << c.name;
    EXPECT_EQ(got[0].header("authorization"), "Bearer sk-x") << c.name;
    for (const std::string& h : c.headers) {
      std::string name = h.substr(0, h.find(':'));
      EXPECT_EQ(got[0].header(name), h.substr(name.size() + 2)) << c.name;
    }
    std::string line = proxy.wait_for_log_line(0);
    EXPECT_NE(line.find(c.log_reason), std::string::npos) << c.name << ": " << line;
  }
}

TEST(ProxyRequestPath, GzipAndChunkedRequestBodiesAreDecodedThenCompressed) {
  MockUpstream upstream([](UpstreamExchange& x) { x.write(json_response(200, UPSTREAM_BODY)); });
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  RunningProxy proxy(config);
  const std::string body = openai_chat_body(false);

  ClientResponse gz = http_exchange(proxy.port(), post_request("/v1/chat/completions", gzip(body),
                                                               {"Content-Encoding: gzip", "Authorization: Bearer k"}));
  ASSERT_TRUE(gz.complete) << gz.error;
  std::string chunked =
      "POST /v1/chat/completions HTTP/1.1\r\nhost: x\r\nAuthorization: Bearer k\r\n"
      "Transfer-Encoding: chunked\r\n\r\n" +
      chunk(body.substr(0, 1000)) + chunk(body.substr(1000)) + std::string(LAST_CHUNK);
  ClientResponse ch = http_exchange(proxy.port(), chunked);
  ASSERT_TRUE(ch.complete) << ch.error;

  std::vector<ReceivedRequest> got = upstream.received();
  ASSERT_EQ(got.size(), 2u);
  for (const ReceivedRequest& r : got) {
    EXPECT_FALSE(r.header("content-encoding"));
    EXPECT_FALSE(r.header("transfer-encoding"));
    EXPECT_LT(r.body.size(), body.size());
    EXPECT_TRUE(quarnex_core::json::parse(r.body).ok());
  }
  EXPECT_EQ(got[0].body, got[1].body);  // the same body however it was framed
}

TEST(ProxyRequestPath, BodiesOverTheHardLimitGet413InTheProviderShape) {
  MockUpstream upstream([](UpstreamExchange& x) { x.write(json_response(200, UPSTREAM_BODY)); });
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.max_body_bytes = 4096;
  config.upstream(Provider::Anthropic) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  RunningProxy proxy(config);
  ClientResponse response =
      http_exchange(proxy.port(), post_request("/v1/messages", anthropic_messages_body(false), {"x-api-key: k"}));
  EXPECT_EQ(response.status, 413u);
  auto parsed = quarnex_core::json::parse(response.body);
  ASSERT_TRUE(parsed.ok()) << response.body;
  EXPECT_NE(response.body.find(R"("type":"error")"), std::string::npos) << response.body;
  EXPECT_TRUE(upstream.received().empty());
  ClientResponse health = http_exchange(proxy.port(), get_request("/quarnex/health"));
  EXPECT_EQ(health.status, 200u);
  EXPECT_EQ(health.body, R"({"status":"ok"})");
}

}  // namespace
}  // namespace proxy_test

namespace proxy_test {
namespace {

TEST(ProxyRequestPath, CompressionDoesNotHoldUpTheIoThread) {
  MockUpstream upstream([](UpstreamExchange& x) { x.write(json_response(200, UPSTREAM_BODY)); });
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.io_threads = 1;  // were compression on it, nothing else could be served meanwhile
  config.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  RunningProxy proxy(config);
  const std::string big =
      R"({"model":"gpt-4o","messages":[{"role":"user","content":"Summarise:\n)" + long_log(6000) + R"("}]})";
  ClientResponse big_response;
  std::thread big_client(
      [&] { big_response = http_exchange(proxy.port(), post_request("/v1/chat/completions", big)); });
  std::this_thread::sleep_for(150ms);  // the body is in and being compressed (for about 400 ms)
  const auto sent = std::chrono::steady_clock::now();
  ClientResponse health = http_exchange(proxy.port(), get_request("/quarnex/health"));
  const double health_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
  big_client.join();
  EXPECT_EQ(health.status, 200u);
  // Had the health check waited for the compression, it would have taken most of it.
  const std::string line = proxy.wait_for_log_line(0);
  const size_t at = line.find(" compress=");
  ASSERT_NE(at, std::string::npos) << line;
  const double compress_ms = std::stod(line.substr(at + 10));
  EXPECT_LT(health_ms, compress_ms / 2) << line;
  ASSERT_TRUE(big_response.complete) << big_response.error;
  ASSERT_EQ(upstream.received().size(), 1u);
  EXPECT_LT(upstream.received()[0].body.size(), big.size());
}

}  // namespace
}  // namespace proxy_test

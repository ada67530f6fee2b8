// Upstream TLS with certificate and host-name verification, SNI, an extra CA file, and
// reaching upstreams through an HTTP proxy (CONNECT for https, absolute-form for http).
#include <gtest/gtest.h>

#include "json/parse.h"
#include "proxy_harness.h"

namespace proxy_test {
namespace {

using quarnex_core::Provider;

constexpr std::string_view ANSWER = R"({"id":"msg_1","type":"message"})";

ClientResponse call_anthropic(const RunningProxy& proxy) {
  return http_exchange(proxy.port(), post_request("/v1/messages", anthropic_messages_body(false),
                                                  {"x-api-key: sk-ant-tls", "anthropic-version: 2023-06-01"}));
}

TEST(ProxyUpstreamTls, VerifiedConnectionsCarryTheRequestAndBadOnesGive502) {
  struct Case {
    const char* name;
    const char* host;  // in the upstream URL; the certificate names only localhost
    bool trust_test_ca;
    bool trust_other_ca;
    unsigned status;
  };
  const Case cases[] = {
      {"trusted CA and matching name", "localhost", true, false, 200},
      {"system store only", "localhost", false, false, 502},
      {"another CA", "localhost", false, true, 502},
      {"name mismatch", "127.0.0.1", true, false, 502},
  };
  for (const Case& c : cases) {
    MockUpstream upstream([](UpstreamExchange& x) { x.write(json_response(200, ANSWER)); }, /*tls=*/true);
    quarnex_proxy::ProxyConfig config = test_proxy_config();
    config.upstream(Provider::Anthropic) =
        quarnex_proxy::parse_upstream_url("https://" + std::string(c.host) + ":" + std::to_string(upstream.port()))
            .value();
    if (c.trust_test_ca) config.ca_file = test_certificates().ca_cert;
    if (c.trust_other_ca) config.ca_file = test_certificates().other_ca_cert;
    RunningProxy proxy(config);
    ClientResponse r = call_anthropic(proxy);
    ASSERT_TRUE(r.complete) << c.name << ": " << r.error;
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    if (c.status == 200) {
      EXPECT_EQ(r.body, ANSWER) << c.name;
      ASSERT_EQ(upstream.received().size(), 1u) << c.name;
      const ReceivedRequest got = upstream.received()[0];
      EXPECT_EQ(got.sni, "localhost") << c.name;
      EXPECT_EQ(got.header("x-api-key"), "sk-ant-tls") << c.name;
      EXPECT_EQ(got.header("host"), "localhost:" + std::to_string(upstream.port())) << c.name;
      EXPECT_LT(got.body.size(), anthropic_messages_body(false).size()) << c.name;
    } else {
      EXPECT_TRUE(upstream.received().empty()) << c.name;  // nothing was sent over a bad connection
      EXPECT_NE(r.body.find(R"("type":"error")"), std::string::npos) << c.name << ": " << r.body;
      std::string line = proxy.wait_for_log_line(0);
      EXPECT_NE(line.find("TLS handshake with upstream failed"), std::string::npos) << c.name << ": " << line;
    }
  }
}

TEST(ProxyUpstreamTls, AnUnreadableCaFileStopsTheServerFromStarting) {
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.ca_file = "/nonexistent/ca.pem";
  quarnex_proxy::Server server(config, test_compression(), [](const std::string&) {});
  quarnex_core::Status status = server.listen();
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().full().find("CA file"), std::string::npos) << status.error().full();
}

TEST(ProxyUpstreamTls, HttpsUpstreamsAreReachedThroughTheProxyWithConnect) {
  MockUpstream upstream([](UpstreamExchange& x) { x.write(json_response(200, ANSWER)); }, /*tls=*/true);
  ConnectProxy tunnel;
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.upstream(Provider::Anthropic) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  config.ca_file = test_certificates().ca_cert;
  config.upstream_proxy = quarnex_proxy::HostPort{"127.0.0.1", tunnel.port()};
  RunningProxy proxy(config);
  ClientResponse r = call_anthropic(proxy);
  ASSERT_TRUE(r.complete) << r.error;
  EXPECT_EQ(r.status, 200u) << r.body;
  EXPECT_EQ(r.body, ANSWER);
  EXPECT_EQ(tunnel.targets(), std::vector<std::string>{"localhost:" + std::to_string(upstream.port())});
  ASSERT_EQ(upstream.received().size(), 1u);
  EXPECT_EQ(upstream.received()[0].target, "/v1/messages");
  EXPECT_EQ(upstream.received()[0].sni, "localhost");
}

TEST(ProxyUpstreamTls, PlainUpstreamsGoThroughTheProxyInAbsoluteForm) {
  // The "proxy" here is a mock that answers itself, so the upstream host never resolves.
  MockUpstream forward_proxy([](UpstreamExchange& x) { x.write(json_response(200, ANSWER)); });
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url("http://api.example.invalid/base").value();
  config.upstream_proxy = quarnex_proxy::HostPort{"127.0.0.1", forward_proxy.port()};
  RunningProxy proxy(config);
  ClientResponse r = http_exchange(proxy.port(), post_request("/v1/embeddings", "{}", {"Authorization: Bearer k"}));
  ASSERT_TRUE(r.complete) << r.error;
  EXPECT_EQ(r.body, ANSWER);
  ASSERT_EQ(forward_proxy.received().size(), 1u);
  EXPECT_EQ(forward_proxy.received()[0].target, "http://api.example.invalid/base/v1/embeddings");
  EXPECT_EQ(forward_proxy.received()[0].header("host"), "api.example.invalid");
}

TEST(ProxyUpstreamTls, AProxyThatRefusesTheTunnelGives502) {
  MockUpstream refusing([](UpstreamExchange& x) { x.write("HTTP/1.1 403 Forbidden\r\ncontent-length: 0\r\n\r\n"); });
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.upstream_proxy = quarnex_proxy::HostPort{"127.0.0.1", refusing.port()};
  RunningProxy proxy(config);
  ClientResponse r = http_exchange(proxy.port(), post_request("/v1beta/models/gemini-2.0-flash:generateContent",
                                                              google_generate_body(), {"x-goog-api-key: k"}));
  EXPECT_EQ(r.status, 502u);
  EXPECT_NE(r.body.find("refused the tunnel with status 403"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find(R"("status":"UNAVAILABLE")"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace proxy_test

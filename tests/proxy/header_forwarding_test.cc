/*
 * Checks two header classifiers from quarnex_proxy against fixed tables: is_hop_by_hop, which
 * judges a name together with the request's Connection value, and is_rewritten_request_header,
 * which judges a name alone. Each row prints its inputs on failure, so one bad row does not hide
 * the others.
 */
#include "header_forwarding.h"

#include <gtest/gtest.h>

namespace {

TEST(ProxyHeaderForwarding, HopByHopHeadersStayOnTheirHop) {
  struct Case {
    const char* name;
    const char* connection;
    bool hop;
  };
  // The Connection rows show that names match regardless of case and of spaces after commas, and
  // that a listed token must equal the whole header name, so X-Hopper stays end-to-end when
  // Connection lists only X-Hop.
  const Case cases[] = {
      {"Connection", "", true},
      {"keep-alive", "", true},
      {"Transfer-Encoding", "", true},
      {"TE", "", true},
      {"Trailer", "", true},
      {"Upgrade", "", true},
      {"Proxy-Authorization", "", true},
      {"Proxy-Connection", "", true},
      {"X-Hop", "keep-alive, X-Hop", true},  // named by Connection
      {"x-hop", "close,X-HOP", true},
      {"X-Hopper", "X-Hop", false},
      {"Authorization", "", false},
      {"x-api-key", "", false},
      {"x-goog-api-key", "", false},
      {"anthropic-version", "", false},
      {"anthropic-beta", "", false},
      {"OpenAI-Organization", "", false},
      {"Content-Encoding", "", false},
      {"Content-Type", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quarnex_proxy::is_hop_by_hop(c.name, c.connection), c.hop) << c.name << " / " << c.connection;
  }
}

TEST(ProxyHeaderForwarding, HostLengthAndExpectAreRewritten) {
  // Mixed-case spellings show that the match ignores case, and Hostname shows that a header whose
  // name merely begins with Host is not rewritten.
  for (const char* name : {"Host", "content-length", "EXPECT"}) {
    EXPECT_TRUE(quarnex_proxy::is_rewritten_request_header(name)) << name;
  }
  for (const char* name : {"Authorization", "Content-Type", "Hostname"}) {
    EXPECT_FALSE(quarnex_proxy::is_rewritten_request_header(name)) << name;
  }
}

}  // namespace

/*
 * Exercises how the proxy's configuration is assembled: the upstream URL and listening-address
 * parsers, proxy_config_from, which merges runtime settings, an optional TOML table and
 * QUARNEX_*_UPSTREAM variables, and parse_proxy_args, which applies command-line flags over a
 * default configuration. ScopedEnv sets a variable for one scope and restores the old value
 * afterwards, so environment cases do not leak into later tests. Failures are checked by searching
 * the full error text for a phrase rather than comparing it exactly.
 */
#include "proxy_config.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "proxy_command.h"

namespace {

using quarnex_core::Provider;
using quarnex_proxy::parse_upstream_url;

TEST(ProxyConfig, UpstreamUrlsParseIntoTheirParts) {
  struct Case {
    const char* text;
    bool tls;
    const char* host;
    uint16_t port;
    const char* prefix;
    const char* authority;
  };
  // The rows show that https defaults to port 443, a trailing slash leaves an empty prefix, the
  // authority drops the port when it is the scheme's default (localhost on http port 80,
  // gateway.example on 443) and keeps IPv6 hosts bracketed.
  const Case cases[] = {
      {"https://api.openai.com", true, "api.openai.com", 443, "", "api.openai.com"},
      {"https://api.openai.com/", true, "api.openai.com", 443, "", "api.openai.com"},
      {"http://127.0.0.1:9000", false, "127.0.0.1", 9000, "", "127.0.0.1:9000"},
      {"http://localhost:80/base/v2/", false, "localhost", 80, "/base/v2", "localhost"},
      {"https://[::1]:8443/p", true, "::1", 8443, "/p", "[::1]:8443"},
      {"https://gateway.example:443", true, "gateway.example", 443, "", "gateway.example"},
  };
  for (const Case& c : cases) {
    auto url = parse_upstream_url(c.text);
    ASSERT_TRUE(url.ok()) << c.text << ": " << url.error().full();
    EXPECT_EQ(url->tls, c.tls) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->path_prefix, c.prefix) << c.text;
    EXPECT_EQ(url->authority(), c.authority) << c.text;
  }
  // Rejected inputs cover an empty string, a non-HTTP scheme, a missing scheme or host, port 0,
  // 65536 or trailing garbage, user info, a query, an unbracketed or unclosed IPv6 host and a
  // space; each error must carry the same "invalid upstream URL" phrase.
  for (const char* bad :
       {"", "ftp://x", "api.openai.com", "https://", "https://:443", "http://h:0", "http://h:65536", "http://h:12x",
        "http://user@h", "http://h/p?q=1", "http://::1:80", "https://[::1", "http://h p"}) {
    auto url = parse_upstream_url(bad);
    ASSERT_FALSE(url.ok()) << bad;
    EXPECT_NE(url.error().full().find("invalid upstream URL"), std::string::npos) << bad;
  }
}

TEST(ProxyConfig, ListeningAddressesNeedAHostAndAPort) {
  auto v4 = quarnex_proxy::parse_host_port("127.0.0.1:0");
  ASSERT_TRUE(v4.ok());
  EXPECT_EQ(v4->host, "127.0.0.1");
  // Port 0 is accepted here so the system can choose a port, as test_proxy_config relies on.
  EXPECT_EQ(v4->port, 0);
  auto v6 = quarnex_proxy::parse_host_port("[::1]:8787");
  ASSERT_TRUE(v6.ok());
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->port, 8787);
  // Each bad address lacks one part: a port, a host, a port value, a port in range, brackets
  // around IPv6, or a port after them.
  for (const char* bad : {"127.0.0.1", ":80", "host:", "host:99999", "::1:80", "[::1]"}) {
    EXPECT_FALSE(quarnex_proxy::parse_host_port(bad).ok()) << bad;
  }
}

class ScopedEnv {
 public:
  // Keeps the name pointer rather than a copy, so the name must outlive the object, as the string
  // literals used here do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  // Restores the saved value, or removes the variable if none existed; objects in one test unwind
  // in reverse order of creation.
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ProxyConfig, RuntimeSettingsFileTableAndVariablesCombine) {
  quarnex_core::config::RuntimeConfig runtime;
  runtime.bind = "127.0.0.1:9999";
  runtime.upstream_proxy = "http://127.0.0.1:3128";
  runtime.exclude_providers = {"Google"};
  runtime.exclude_hosts = {"api.example"};
  toml::table file = toml::parse(R"(
    [upstream]
    openai = "http://127.0.0.1:7001/v1x"
    anthropic = "http://127.0.0.1:7002"
    ca_file = "/etc/file-ca.pem"
  )");
  // The surrounding spaces test trimming, and the all-blank Google variable must count as unset,
  // so Google falls back to its built-in default below.
  ScopedEnv anthropic("QUARNEX_ANTHROPIC_UPSTREAM", " https://gw.example:8443 ");
  ScopedEnv blank("QUARNEX_GOOGLE_UPSTREAM", "   ");
  auto config = quarnex_proxy::proxy_config_from(runtime, &file);
  ASSERT_TRUE(config.ok()) << config.error().full();
  EXPECT_EQ(config->bind.port, 9999);
  ASSERT_TRUE(config->upstream_proxy);
  EXPECT_EQ(config->upstream_proxy->port, 3128);
  EXPECT_EQ(config->upstream(Provider::OpenAi).text(), "http://127.0.0.1:7001/v1x");                  // file
  // The environment variable overrides the file's anthropic entry, while openai keeps the file's
  // value because no variable names it.
  EXPECT_EQ(config->upstream(Provider::Anthropic).text(), "https://gw.example:8443");                 // variable wins
  EXPECT_EQ(config->upstream(Provider::Google).text(), "https://generativelanguage.googleapis.com");  // default
  EXPECT_EQ(config->ca_file, std::filesystem::path("/etc/file-ca.pem"));
  // The capitalised provider name "Google" from the runtime settings resolves to Provider::Google.
  EXPECT_EQ(config->exclude_providers, std::vector<Provider>{Provider::Google});
  EXPECT_EQ(config->exclude_hosts, std::vector<std::string>{"api.example"});
}

TEST(ProxyConfig, UnusableSettingsAreErrorsNamingThem) {
  struct Case {
    const char* name;
    // edit is a capture-free generic lambda converted to a plain function pointer, so the table
    // needs no std::function.
    void (*edit)(quarnex_core::config::RuntimeConfig&);
    const char* want;
  };
  const Case cases[] = {
      {"bind", [](auto& r) { r.bind = "nowhere"; }, "bind: invalid listening address 'nowhere'"},
      {"proxy", [](auto& r) { r.upstream_proxy = "socks5://h:1"; }, "invalid upstream_proxy 'socks5://h:1'"},
      {"provider", [](auto& r) { r.exclude_providers = {"mistral"}; }, "unknown provider 'mistral'"},
  };
  for (const Case& c : cases) {
    quarnex_core::config::RuntimeConfig runtime;
    c.edit(runtime);
    auto config = quarnex_proxy::proxy_config_from(runtime, nullptr);
    ASSERT_FALSE(config.ok()) << c.name;
    EXPECT_NE(config.error().full().find(c.want), std::string::npos) << config.error().full();
  }
  // A malformed upstream variable fails even an otherwise default configuration, because
  // proxy_config_from reads the variables on every call.
  ScopedEnv bad("QUARNEX_OPENAI_UPSTREAM", "api.openai.com");
  EXPECT_FALSE(quarnex_proxy::proxy_config_from({}, nullptr).ok());
}

TEST(ProxyCommandLine, FlagsOverrideTheConfiguration) {
  // Flags appear both as "--name value" and "--name=value"; 1.5 seconds of upstream timeout
  // becomes Millis(1500), and --workers sets compress_threads.
  std::vector<std::string> args = {"--bind",
                                   "0.0.0.0:0",
                                   "--allow-remote",
                                   "--preset=agent",
                                   "--google-upstream",
                                   "http://127.0.0.1:5/g",
                                   "--upstream-timeout",
                                   "1.5",
                                   "--max-compress-bytes=1000",
                                   "--workers",
                                   "3",
                                   "--ca-file",
                                   "/tmp/ca.pem"};
  auto parsed = quarnex_cli::parse_proxy_args(args, quarnex_proxy::default_proxy_config());
  auto* options = std::get_if<quarnex_cli::ProxyOptions>(&parsed);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->config.bind.host, "0.0.0.0");
  EXPECT_TRUE(options->config.allow_remote);
  EXPECT_EQ(options->preset, "agent");
  EXPECT_EQ(options->config.upstream(Provider::Google).text(), "http://127.0.0.1:5/g");
  EXPECT_EQ(options->config.upstream_timeout, quarnex_proxy::Millis(1500));
  EXPECT_EQ(options->config.max_compress_bytes, 1000u);
  EXPECT_EQ(options->config.compress_threads, 3u);
  EXPECT_EQ(options->config.ca_file, std::filesystem::path("/tmp/ca.pem"));

  // Each bad list hits one rule: a flag missing its value, an unknown preset, zero workers, a
  // negative or NaN timeout, a value on a flag that takes none, an upstream without a scheme, and
  // an unknown flag; all must yield UsageError rather than throwing.
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--bind"},
                                                                            {"--preset", "nope"},
                                                                            {"--workers", "0"},
                                                                            {"--upstream-timeout", "-1"},
                                                                            {"--upstream-timeout", "nan"},
                                                                            {"--allow-remote=yes"},
                                                                            {"--openai-upstream", "x"},
                                                                            {"--frobnicate"}}) {
    auto result = quarnex_cli::parse_proxy_args(bad, quarnex_proxy::default_proxy_config());
    EXPECT_TRUE(std::holds_alternative<quarnex_cli::UsageError>(result)) << bad.front();
  }
  std::vector<std::string> help = {"--help"};
  // --help is reported as its own alternative, not as options or a usage error.
  EXPECT_TRUE(std::holds_alternative<quarnex_cli::HelpRequested>(
      quarnex_cli::parse_proxy_args(help, quarnex_proxy::default_proxy_config())));
}

}  // namespace

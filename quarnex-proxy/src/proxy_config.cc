/*
 * Builds ProxyConfig in layers. default_proxy_config fills the three public upstream URLs.
 * proxy_config_from then parses bind, the upstream proxy and the exclusions from the runtime
 * configuration, then each upstream URL and ca_file from its variable or the file's upstream
 * table. A value that fails to parse ends the build with an error. The access token is read from
 * the environment only.
 */
#include "proxy_config.h"

#include "config/environment.h"
#include "text/ascii_case.h"
#include "text/trim.h"

namespace quarnex_proxy {
namespace {

using quarnex_core::Error;
using quarnex_core::Provider;
using quarnex_core::Result;

struct UpstreamKey {
  Provider provider;
  const char* variable;
  const char* key;
  const char* default_url;
};

// One row per provider: its variable, its key in the upstream table and its default URL. Both the
// defaults and the overrides walk these three rows.
constexpr UpstreamKey UPSTREAM_KEYS[] = {
    {Provider::OpenAi, "QUARNEX_OPENAI_UPSTREAM", "openai", "https://api.openai.com"},
    {Provider::Anthropic, "QUARNEX_ANTHROPIC_UPSTREAM", "anthropic", "https://api.anthropic.com"},
    {Provider::Google, "QUARNEX_GOOGLE_UPSTREAM", "google", "https://generativelanguage.googleapis.com"},
};

// The variable when set and not blank, else the string key of the `upstream` table.
std::optional<std::string> setting(const char* variable, const toml::table* upstream, const char* key) {
  // A variable that is only white space counts as unset and falls back to the file; a set variable
  // is returned trimmed.
  if (std::optional<std::string> v = quarnex_core::config::env_text(variable)) {
    std::string_view t = quarnex_core::text::trim_white_space(*v);
    if (!t.empty()) return std::string(t);
  }
  if (upstream == nullptr) return std::nullopt;
  const toml::node* node = upstream->get(key);
  // A missing key or a non-string value is treated as absent, not as an error.
  if (node == nullptr || !node->is_string()) return std::nullopt;
  return node->as_string()->get();
}

}  // namespace

ProxyConfig default_proxy_config() {
  ProxyConfig config;
  // value() is taken unchecked on fixed literals, which must therefore parse.
  for (const UpstreamKey& k : UPSTREAM_KEYS) config.upstream(k.provider) = parse_upstream_url(k.default_url).value();
  return config;
}

Result<HostPort> parse_upstream_proxy(std::string_view text) {
  std::string_view rest = text;
  if (rest.starts_with("http://")) rest.remove_prefix(7);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  Result<HostPort> hp = parse_host_port(rest);
  if (!hp.ok() || hp->port == 0)
    return Error("invalid upstream_proxy '" + std::string(text) + "' (expected http://HOST:PORT)");
  return hp;
}

Result<ProxyConfig> proxy_config_from(const quarnex_core::config::RuntimeConfig& runtime, const toml::table* file) {
  ProxyConfig config = default_proxy_config();
  Result<HostPort> bind = parse_host_port(runtime.bind);
  QUARNEX_TRY_CONTEXT(bind, "bind");
  config.bind = std::move(bind).value();

  if (runtime.upstream_proxy) {
    Result<HostPort> proxy = parse_upstream_proxy(*runtime.upstream_proxy);
    QUARNEX_TRY(proxy);
    config.upstream_proxy = std::move(proxy).value();
  }
  for (const std::string& name : runtime.exclude_providers) {
    // Names are lowered first, so "OpenAI" is accepted; an unknown name stops the build.
    std::optional<Provider> p = quarnex_core::provider_from_name(quarnex_core::text::ascii_lower(name));
    if (!p) return Error("unknown provider '" + name + "' in exclude_providers (openai|anthropic|google)");
    config.exclude_providers.push_back(*p);
  }
  config.exclude_hosts = runtime.exclude_hosts;
  config.retention_days = runtime.retention_days;

  const toml::table* upstream = nullptr;
  if (file != nullptr) {
    // An `upstream` key that is not a table gives nullptr and is treated as absent.
    if (const toml::node* node = file->get("upstream")) upstream = node->as_table();
  }
  for (const UpstreamKey& k : UPSTREAM_KEYS) {
    if (std::optional<std::string> text = setting(k.variable, upstream, k.key)) {
      Result<UpstreamUrl> url = parse_upstream_url(*text);
      QUARNEX_TRY(url);
      config.upstream(k.provider) = std::move(url).value();
    }
  }
  if (std::optional<std::string> ca = setting("QUARNEX_UPSTREAM_CA_FILE", upstream, "ca_file")) config.ca_file = *ca;
  // With nullptr as the table, only the variable is consulted; unset or blank leaves no token.
  config.access_token = setting("QUARNEX_PROXY_TOKEN", nullptr, "");
  return config;
}

}  // namespace quarnex_proxy

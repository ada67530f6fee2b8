// Loading the runtime configuration. Each setting takes the first source that gives a
// usable value: the environment variable (set, valid UTF-8, not blank), then the file
// key, then the default. Nothing here fails; the only output is the two sub-mode
// warnings.
#include "config/runtime_config.h"

#include <charconv>

#include "config/config_file.h"
#include "config/environment.h"
#include "diagnostics.h"
#include "text/ascii_case.h"
#include "text/trim.h"

namespace quarnex_core::config {
namespace {

// The variable's value, trimmed, when it is set, valid UTF-8 and not blank.
std::optional<std::string> env_setting(const char* name) {
  std::optional<std::string> value = env_text(name);
  if (!value) return std::nullopt;
  std::string_view trimmed = text::trim_white_space(*value);
  // A blank value counts as unset, so a whitespace-only variable falls through to the file key.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Accepts only plain decimal digits that fill the whole text: "12" gives 12, while "12mb", "-1",
// "+3", an empty text or a value past 2^64-1 give nullopt, so the next source decides.
std::optional<uint64_t> parse_u64(std::string_view text) {
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// Ignores ASCII case, so "YES" and "Off" count; anything else, such as "2" or "enabled", gives
// nullopt and leaves the setting to the next source.
std::optional<bool> parse_bool(std::string_view text) {
  for (std::string_view yes : {"1", "true", "yes", "on"}) {
    if (text::ascii_iequals(text, yes)) return true;
  }
  for (std::string_view no : {"0", "false", "no", "off"}) {
    if (text::ascii_iequals(text, no)) return false;
  }
  return std::nullopt;
}

// Comma-separated items, trimmed, empty ones dropped.
std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  // The loop runs once more after the last comma so the final item is read: "a, ,b," gives a and
  // b, and an empty text gives an empty list after one pass.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view item = text::trim_white_space(text.substr(start, comma - start));
    if (!item.empty()) items.emplace_back(item);
    start = comma + 1;
  }
  return items;
}

// Typed lookups in a (possibly absent) table; a value of another type counts as absent.
const toml::table* sub_table(const toml::table* table, std::string_view key) {
  // A key holding a non-table, such as `sub = "x"`, gives nullptr, which every lookup below treats
  // as no table.
  if (table == nullptr) return nullptr;
  const toml::node* node = table->get(key);
  return node == nullptr ? nullptr : node->as_table();
}

std::optional<std::string> file_string(const toml::table* table, std::string_view key) {
  if (table == nullptr) return std::nullopt;
  const toml::node* node = table->get(key);
  if (node == nullptr || !node->is_string()) return std::nullopt;
  return node->as_string()->get();
}

std::optional<uint64_t> file_u64(const toml::table* table, std::string_view key) {
  if (table == nullptr) return std::nullopt;
  const toml::node* node = table->get(key);
  if (node == nullptr || !node->is_integer()) return std::nullopt;
  const int64_t n = node->as_integer()->get();
  // A negative integer counts as absent, so the setting keeps its default instead of wrapping to a
  // huge unsigned value.
  if (n < 0) return std::nullopt;
  return static_cast<uint64_t>(n);
}

std::optional<bool> file_bool(const toml::table* table, std::string_view key) {
  if (table == nullptr) return std::nullopt;
  const toml::node* node = table->get(key);
  if (node == nullptr || !node->is_boolean()) return std::nullopt;
  return node->as_boolean()->get();
}

// An array of strings (other elements skipped) or one comma-separated string.
std::optional<std::vector<std::string>> file_list(const toml::table* table, std::string_view key) {
  if (table == nullptr) return std::nullopt;
  const toml::node* node = table->get(key);
  if (node == nullptr) return std::nullopt;
  // A string is split on commas; array elements are taken whole, neither split nor trimmed, and an
  // empty array still counts as present and empties the list.
  if (const auto* s = node->as_string()) return split_list(s->get());
  const toml::array* array = node->as_array();
  if (array == nullptr) return std::nullopt;
  std::vector<std::string> items;
  for (const toml::node& element : *array) {
    if (const auto* s = element.as_string()) items.push_back(s->get());
  }
  return items;
}

template <typename T>
std::optional<T> first_of(std::optional<T> env, std::optional<T> file) {
  // The environment wins whenever it gave a value; the env parsers return nullopt on text they
  // cannot parse, so a bad variable falls through to the file.
  return env ? std::move(env) : std::move(file);
}

template <typename T>
void take(T& out, std::optional<T> env, std::optional<T> file) {
  // Leaves `out` at its member default when neither source gives a value.
  if (std::optional<T> v = first_of(std::move(env), std::move(file))) out = std::move(*v);
}

std::optional<uint64_t> env_u64(const char* name) {
  std::optional<std::string> v = env_setting(name);
  return v ? parse_u64(*v) : std::nullopt;
}

std::optional<bool> env_bool(const char* name) {
  std::optional<std::string> v = env_setting(name);
  return v ? parse_bool(*v) : std::nullopt;
}

// A set value with no items, such as ",", gives an empty list that still overrides the file key.
std::optional<std::vector<std::string>> env_list(const char* name) {
  std::optional<std::string> v = env_setting(name);
  if (!v) return std::nullopt;
  return split_list(*v);
}

// The mode from `text`, warning about an unknown one with the name of its source.
SubMode sub_mode_from(std::string_view text, std::string_view source) {
  // Unknown text still decides the setting: it warns and gives Always instead of trying another
  // source.
  if (std::optional<SubMode> mode = parse_sub_mode(text)) return *mode;
  diagnostics::write_warning("unknown sub mode '" + std::string(text::trim_white_space(text)) + "' in " +
                             std::string(source) + " \u2014 using 'always' (expected always|fallback)");
  return SubMode::Always;
}

std::vector<std::string> toolout_passthrough_from(const toml::table* file) {
  // The variable is checked for blankness but passed untrimmed, as parse_toolout_passthrough trims
  // it itself.
  if (std::optional<std::string> v = env_text("QUARNEX_TOOL_OUTPUT")) {
    if (!text::trim_white_space(*v).empty()) return parse_toolout_passthrough(*v);
  }
  if (file == nullptr) return {};
  const toml::node* node = file->get("toolout_passthrough");
  if (node == nullptr) return {};
  if (const auto* s = node->as_string()) return parse_toolout_passthrough(s->get());
  std::vector<std::string> patterns;
  // Each array element is parsed on its own, so an element may hold a comma list or "passthrough";
  // non-string elements, and a key of any other type, give no patterns.
  if (const toml::array* array = node->as_array()) {
    for (const toml::node& element : *array) {
      const auto* s = element.as_string();
      if (s == nullptr) continue;
      for (std::string& p : parse_toolout_passthrough(s->get())) patterns.push_back(std::move(p));
    }
  }
  return patterns;
}

std::optional<std::filesystem::path> capture_dir_from(const toml::table* file) {
  // The variable is used as given, untrimmed, and skipped only when unset or empty, in which case
  // the file key decides.
  if (std::optional<std::string> v = env_text("QUARNEX_CAPTURE_DIR"); v && !v->empty()) {
    return std::filesystem::path(*v);
  }
  if (std::optional<std::string> v = file_string(file, "capture_dir")) {
    return std::filesystem::path(*v);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> parse_toolout_passthrough(std::string_view text) {
  const std::string_view trimmed = text::trim_white_space(text);
  // The whole text "passthrough" gives a single "*"; inside a list each such item is rewritten
  // too, so "ls, PassThrough" gives ls and *.
  if (text::ascii_iequals(trimmed, "passthrough")) return {"*"};
  std::vector<std::string> patterns = split_list(trimmed);
  for (std::string& p : patterns) {
    if (text::ascii_iequals(p, "passthrough")) p.assign(1, '*');
  }
  return patterns;
}

std::optional<SubMode> parse_sub_mode(std::string_view text) {
  const std::string_view trimmed = text::trim_white_space(text);
  const std::string mode = text::ascii_lower(trimmed);
  if (mode == "always") return SubMode::Always;
  if (mode == "fallback") return SubMode::Fallback;
  // The old names still map to Fallback, but every parse of one writes a warning.
  if (mode == "on_error" || mode == "on-error" || mode == "onerror") {
    diagnostics::write_warning("sub mode '" + std::string(trimmed) +
                               "' is the old name for 'fallback' \u2014 run `quarnex sub mode fallback` to "
                               "update the config");
    return SubMode::Fallback;
  }
  return std::nullopt;
}

RuntimeConfig RuntimeConfig::load_from(const toml::table* file) {
  // Starts from the member defaults; take() overwrites a member only when a source gives a value,
  // while the optional members are assigned outright and stay nullopt when no source has them.
  RuntimeConfig c;
  c.toolout_passthrough = toolout_passthrough_from(file);
  c.capture_dir = capture_dir_from(file);

  take(c.extra_hosts, env_list("QUARNEX_EXTRA_HOSTS"), file_list(file, "extra_hosts"));
  c.upstream_proxy = first_of(env_setting("QUARNEX_UPSTREAM_PROXY"), file_string(file, "upstream_proxy"));
  if (auto v = first_of(env_setting("QUARNEX_DB_PATH"), file_string(file, "db_path"))) {
    c.db_path = std::filesystem::path(*v);
  }
  take(c.no_update_check, env_bool("QUARNEX_NO_UPDATE_CHECK"), file_bool(file, "no_update_check"));
  take(c.bind, env_setting("QUARNEX_BIND"), file_string(file, "bind"));
  // Numbers come only as non-negative integers: plain digits from the environment, TOML integers
  // from the file, so a quoted "512" in the file is ignored.
  take(c.capture_max_mb, env_u64("QUARNEX_CAPTURE_MAX_MB"), file_u64(file, "capture_max_mb"));
  take(c.breakdown_window, env_u64("QUARNEX_BREAKDOWN_WINDOW"), file_u64(file, "breakdown_window"));
  take(c.retention_days, env_u64("QUARNEX_RETENTION_DAYS"), file_u64(file, "retention_days"));
  take(c.max_rows, env_u64("QUARNEX_MAX_ROWS"), file_u64(file, "max_rows"));
  take(c.max_breakdown_turns, env_u64("QUARNEX_MAX_BREAKDOWN_TURNS"), file_u64(file, "max_breakdown_turns"));
  take(c.theme, env_setting("QUARNEX_THEME"), file_string(file, "theme"));
  take(c.first_arrival_recall, env_bool("QUARNEX_FIRST_ARRIVAL_RECALL"), file_bool(file, "first_arrival_recall"));
  take(c.first_arrival_recall_ttl_secs, env_u64("QUARNEX_FIRST_ARRIVAL_RECALL_TTL_SECS"),
       file_u64(file, "first_arrival_recall_ttl_secs"));
  take(c.first_arrival_recall_max_entries, env_u64("QUARNEX_FIRST_ARRIVAL_RECALL_MAX_ENTRIES"),
       file_u64(file, "first_arrival_recall_max_entries"));
  take(c.first_arrival_recall_max_bytes, env_u64("QUARNEX_FIRST_ARRIVAL_RECALL_MAX_BYTES"),
       file_u64(file, "first_arrival_recall_max_bytes"));
  take(c.first_arrival_recall_max_entry_bytes, env_u64("QUARNEX_FIRST_ARRIVAL_RECALL_MAX_ENTRY_BYTES"),
       file_u64(file, "first_arrival_recall_max_entry_bytes"));

  // When the root `sub` is a string rather than a table this is nullptr, and every [sub] lookup
  // below comes out absent.
  const toml::table* sub = sub_table(file, "sub");
  // A non-blank QUARNEX_SUB_MODE decides even when unknown, giving Always with a warning; [sub]
  // mode is read only when the variable is unset or blank.
  if (auto v = env_setting("QUARNEX_SUB_MODE")) {
    c.sub_mode = sub_mode_from(*v, "QUARNEX_SUB_MODE");
  } else if (auto f = file_string(sub, "mode")) {
    c.sub_mode = sub_mode_from(*f, "[sub] mode");
  }
  take(c.sub_chain, env_list("QUARNEX_SUB_CHAIN"), file_list(sub, "chain"));
  // A root string `sub` takes precedence over [sub] active; both cannot be present, since the TOML
  // key `sub` is either a string or a table.
  std::optional<std::string> file_active = file_string(file, "sub");
  if (!file_active) file_active = file_string(sub, "active");
  c.sub_active = first_of(env_setting("QUARNEX_SUB"), std::move(file_active));
  c.codex_effort = first_of(env_setting("QUARNEX_CODEX_EFFORT"), file_string(sub, "effort"));
  std::optional<bool> file_continuation;
  // The first boolean found wins, in the order codex.previous_response_id, codex.continuation,
  // chatgpt.previous_response_id, chatgpt.continuation; a non-boolean value is skipped.
  for (std::string_view client : {"codex", "chatgpt"}) {
    const toml::table* t = sub_table(sub, client);
    for (std::string_view key : {"previous_response_id", "continuation"}) {
      if (!file_continuation) file_continuation = file_bool(t, key);
    }
  }
  take(c.codex_previous_response_id, env_bool("QUARNEX_CODEX_PREVIOUS_RESPONSE_ID"), file_continuation);
  // These four lists come only from the file; no environment variable sets them.
  if (auto v = file_list(sub, "tiers")) c.sub_tiers = std::move(*v);
  if (auto v = file_list(file, "exclude_hosts")) c.exclude_hosts = std::move(*v);
  if (auto v = file_list(file, "exclude_providers")) c.exclude_providers = std::move(*v);
  if (auto v = file_list(sub_table(file, "compact"), "models")) c.compact_models = std::move(*v);
  return c;
}

RuntimeConfig RuntimeConfig::load() {
  // load_from reads the table only during the call and copies what it keeps, so the result does
  // not depend on the table afterwards.
  const std::optional<toml::table>& file = load_config_file();
  return load_from(file ? &*file : nullptr);
}

const RuntimeConfig& RuntimeConfig::get() {
  // If load throws, the static stays uninitialised and the next call tries again.
  static const RuntimeConfig config = load();
  return config;
}

}  // namespace quarnex_core::config

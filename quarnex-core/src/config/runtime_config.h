// The process-wide runtime configuration: settings read once from QUARNEX_* environment
// variables and the configuration file. The engine uses the tool-output passthrough
// patterns and the capture directory; the other members are the settings of the
// command-line proxy that shares the file, read and kept for it.
//
// `RuntimeConfig::get` builds the value on first use under a thread-safe once-only
// initialisation and then shares it read-only; later changes to the environment or the
// file are not seen. `load` and `load_from` build a fresh value on every call.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace quarnex_core::config {

// How the proxy uses a subscription: always, or only as a fallback.
enum class SubMode : uint8_t { Always = 0, Fallback = 1 };

// The root-table keys of the configuration file that belong to the runtime
// configuration (a file holding only these has no dense-configuration fields).
inline constexpr std::array<std::string_view, 24> RUNTIME_KEYS = {
    "sub",
    "bind",
    "theme",
    "preset",
    "db_path",
    "compact",
    "upstream",
    "max_rows",
    "extra_hosts",
    "capture_dir",
    "exclude_hosts",
    "upstream_proxy",
    "capture_max_mb",
    "retention_days",
    "no_update_check",
    "breakdown_window",
    "exclude_providers",
    "max_breakdown_turns",
    "toolout_passthrough",
    "first_arrival_recall",
    "first_arrival_recall_ttl_secs",
    "first_arrival_recall_max_bytes",
    "first_arrival_recall_max_entries",
    "first_arrival_recall_max_entry_bytes",
};

struct RuntimeConfig {
  // Used by the engine.
  std::vector<std::string> toolout_passthrough;      // tool-call patterns left untouched; "*" = all
  std::optional<std::filesystem::path> capture_dir;  // where missed-fold records go

  // The proxy's settings. Environment variables take precedence over file keys; a value
  // that does not parse is skipped and the next source decides.
  std::vector<std::string> extra_hosts;          // QUARNEX_EXTRA_HOSTS / extra_hosts
  std::optional<std::string> upstream_proxy;     // QUARNEX_UPSTREAM_PROXY / upstream_proxy
  std::optional<std::filesystem::path> db_path;  // QUARNEX_DB_PATH / db_path
  bool no_update_check = false;                  // QUARNEX_NO_UPDATE_CHECK / no_update_check
  std::string bind = "127.0.0.1:8787";           // QUARNEX_BIND / bind
  uint64_t capture_max_mb = 512;                 // QUARNEX_CAPTURE_MAX_MB / capture_max_mb
  uint64_t breakdown_window = 20;                // QUARNEX_BREAKDOWN_WINDOW / breakdown_window
  uint64_t retention_days = 30;                  // QUARNEX_RETENTION_DAYS / retention_days
  uint64_t max_rows = 1000;                      // QUARNEX_MAX_ROWS / max_rows
  uint64_t max_breakdown_turns = 50;             // QUARNEX_MAX_BREAKDOWN_TURNS / max_breakdown_turns
  std::string theme = "auto";                    // QUARNEX_THEME / theme
  bool first_arrival_recall = false;             // QUARNEX_FIRST_ARRIVAL_RECALL / first_arrival_recall
  uint64_t first_arrival_recall_ttl_secs = 3600;
  uint64_t first_arrival_recall_max_entries = 256;
  uint64_t first_arrival_recall_max_bytes = uint64_t{64} << 20;
  uint64_t first_arrival_recall_max_entry_bytes = uint64_t{1} << 20;
  SubMode sub_mode = SubMode::Always;       // QUARNEX_SUB_MODE / [sub] mode
  std::vector<std::string> sub_chain;       // QUARNEX_SUB_CHAIN / [sub] chain
  std::optional<std::string> sub_active;    // QUARNEX_SUB / sub (string) or [sub] active
  std::optional<std::string> codex_effort;  // QUARNEX_CODEX_EFFORT / [sub] effort
  // QUARNEX_CODEX_PREVIOUS_RESPONSE_ID / previous_response_id or continuation in
  // [sub.codex] and [sub.chatgpt].
  bool codex_previous_response_id = false;
  std::vector<std::string> sub_tiers;          // [sub] tiers
  std::vector<std::string> exclude_hosts;      // exclude_hosts
  std::vector<std::string> exclude_providers;  // exclude_providers
  std::vector<std::string> compact_models;     // [compact] models

  // The process-wide value, built by `load` on the first call.
  static const RuntimeConfig& get();
  // Built from the environment and the cached configuration file (load_config_file).
  static RuntimeConfig load();
  // Built from the environment and the given root table (nullptr: no file).
  static RuntimeConfig load_from(const toml::table* file);
};

// Tool-output passthrough patterns from a comma-separated list: items are trimmed, empty
// ones dropped, and "passthrough" (ASCII letters in any case) stands for "*".
std::vector<std::string> parse_toolout_passthrough(std::string_view text);

// "always" or "fallback" (trimmed, ASCII letters in any case); the old names "on_error",
// "on-error" and "onerror" give Fallback with a warning line. nullopt when unknown (the
// caller warns, naming where the text came from).
std::optional<SubMode> parse_sub_mode(std::string_view text);

}  // namespace quarnex_core::config

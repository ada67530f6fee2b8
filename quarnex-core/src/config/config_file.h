// The configuration file `config.toml`: where it is, reading and parsing it, and the
// process-wide cached copy that the runtime configuration reads.
//
// `config_path`, `config_file_exists` and `read_config_file` read the environment and
// the file system on every call. `load_config_file` reads the file at most once per
// process, under a thread-safe once-only initialisation, and then shares the parsed
// table read-only for the life of the process.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "error.h"

namespace quarnex_core::config {

// A file larger than this is refused as unreadable; configuration files are a few
// kilobytes, and the cap keeps a mistaken path (a log, an image) from being loaded.
inline constexpr size_t MAX_CONFIG_FILE_BYTES = size_t{4} << 20;

// The configuration file's path and the variable that decided it.
struct ConfigLocation {
  std::optional<std::filesystem::path> path;
  // "QUARNEX_CONFIG", "XDG_CONFIG_HOME", "HOME" or "USERPROFILE"; empty without a path.
  std::string_view source;
};

// The first rule that applies: QUARNEX_CONFIG as it is; XDG_CONFIG_HOME/quarnex/
// config.toml; HOME (or else USERPROFILE)/.config/quarnex/config.toml; no path. A
// variable counts when it is set and valid UTF-8, even when empty.
ConfigLocation locate_config_file();
std::optional<std::filesystem::path> config_path();

// True when the file's metadata can be read (following symbolic links).
bool config_file_exists(const std::filesystem::path& path);

// The path as text for messages, with invalid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

// Reads and parses the file. Fails with "failed to read " + path when the file is not a
// readable regular file, is larger than MAX_CONFIG_FILE_BYTES or is not UTF-8, and with
// "failed to parse " + path when it is not TOML (or nests keys, tables or arrays deeper
// than the reader accepts); the reason is the cause. Never throws.
Result<toml::table> read_config_file(const std::filesystem::path& path);

// The parsing half of read_config_file for bytes already read; `shown` is the path
// used in messages.
Result<toml::table> parse_config_text(std::string_view bytes, const std::string& shown);

// The configuration file at `config_path()`, read and parsed once per process on first
// use; nullopt when there is no path, no file, or it cannot be read or parsed (silently).
const std::optional<toml::table>& load_config_file();

}  // namespace quarnex_core::config

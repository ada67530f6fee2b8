// Reading is done with POSIX calls so that the file can be checked to be a regular file
// before any byte is read (a FIFO or a device named by mistake would otherwise block or
// never end) and so that at most MAX_CONFIG_FILE_BYTES + 1 bytes are ever read.
//
// Parsing uses toml++, which throws on malformed input; the exception is caught here and
// becomes the cause of the error. toml++ limits array and inline-table nesting but not
// the depth of dotted keys ("a.a.a....") or table headers, and it builds and frees that
// depth recursively, so a hostile file of a few hundred kilobytes would overflow the
// stack. `nesting_depth_ok` scans the text first and refuses such files.
#include "config/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include "config/environment.h"
#include "text/utf8.h"

namespace quarnex_core::config {
namespace {

// The deepest key path or bracket nesting a configuration file may use. Real files use
// two or three levels ("[sub.codex]").
constexpr size_t MAX_NESTING = 32;

// Scans TOML text outside strings and comments, estimating nesting as the number of
// open brackets and braces plus the dots of the key path being written at each open
// level. Keys below a table header nest inside that table, so every line under a
// header also counts the header's depth: its parts, one more for an array-of-tables
// header, and one more for each part that may name an array of tables opened by an
// earlier header (at most the number of such headers seen). The estimate never falls
// below the depth toml++ builds, so keeping it under MAX_NESTING bounds the parser's
// recursion. Floats and times add at most one dot between separators, so ordinary
// files stay far below the limit.
bool nesting_depth_ok(std::string_view text) {
  std::vector<size_t> dots(1, 0);  // dots written at each open level; [0] is the line
  size_t total_dots = 0;
  size_t table_depth = 0;    // depth of the table the last header opened
  size_t array_headers = 0;  // "[[...]]" headers so far
  bool line_start = true;    // nothing but white space since the last top-level line break
  bool in_header = false;
  bool array_header = false;  // the header being read is "[[...]]"
  size_t header_depth = 0;    // deepest estimate inside the header being read
  const size_t n = text.size();
  size_t i = 0;
  const auto starts_with = [&](size_t at, std::string_view s) { return text.substr(at, s.size()) == s; };
  while (i < n) {
    const char c = text[i];
    if (starts_with(i, "\"\"\"") || starts_with(i, "'''")) {
      const std::string_view close = text.substr(i, 3);
      const bool escapes = c == '"';
      line_start = false;
      i += 3;
      while (i < n && !starts_with(i, close)) i += (escapes && text[i] == '\\') ? 2 : 1;
      i += 3;
      continue;
    }
    if (c == '"' || c == '\'') {
      line_start = false;
      ++i;
      // A one-line string ends at the line's end at the latest, even after a backslash.
      while (i < n && text[i] != c && text[i] != '\n') {
        i += (c == '"' && text[i] == '\\' && i + 1 < n && text[i + 1] != '\n') ? 2 : 1;
      }
      ++i;
      continue;
    }
    if (c == '#') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    switch (c) {
      case '.':
        ++dots.back();
        ++total_dots;
        break;
      case '[':
      case '{':
        if (c == '[' && line_start && dots.size() == 1) {
          in_header = true;
          array_header = starts_with(i + 1, "[");
          header_depth = 0;
          table_depth = 0;  // a header names its table from the root
        }
        dots.push_back(0);
        break;
      case ']':
      case '}':
        if (dots.size() > 1) {
          total_dots -= dots.back();
          dots.pop_back();
        }
        if (in_header && dots.size() == 1) {
          in_header = false;
          const size_t parts = header_depth - (array_header ? 1 : 0);
          table_depth = header_depth + std::min(parts, array_headers);
          if (array_header) ++array_headers;
        }
        break;
      case ',':
        total_dots -= dots.back();
        dots.back() = 0;
        break;
      case '\n':
        if (dots.size() == 1) {
          total_dots -= dots.back();
          dots.back() = 0;
        }
        break;
      default:
        break;
    }
    if (dots.size() == 1 && c == '\n') {
      line_start = true;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      line_start = false;
    }
    const size_t depth = total_dots + dots.size() - 1;
    if (in_header) header_depth = std::max(header_depth, depth);
    if (table_depth + depth > MAX_NESTING) return false;
    ++i;
  }
  return true;
}

std::string errno_text(int err) { return std::strerror(err); }

// The whole file as bytes, or why it could not be read.
Result<std::string> read_regular_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Error(errno_text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st;
  if (::fstat(fd, &st) != 0) return Error(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return Error("not a regular file");
  if (static_cast<uint64_t>(st.st_size) > MAX_CONFIG_FILE_BYTES) {
    return Error("file is larger than " + std::to_string(MAX_CONFIG_FILE_BYTES) + " bytes");
  }
  std::string bytes;
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (bytes.size() > MAX_CONFIG_FILE_BYTES) {
        return Error("file is larger than " + std::to_string(MAX_CONFIG_FILE_BYTES) + " bytes");
      }
      bytes.resize(std::min(bytes.size() * 2, MAX_CONFIG_FILE_BYTES + 1));
    }
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error(errno_text(errno));
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace

ConfigLocation locate_config_file() {
  namespace fs = std::filesystem;
  if (auto v = env_text("QUARNEX_CONFIG")) return {fs::path(*v), "QUARNEX_CONFIG"};
  if (auto v = env_text("XDG_CONFIG_HOME")) {
    return {fs::path(*v) / "quarnex" / "config.toml", "XDG_CONFIG_HOME"};
  }
  for (const char* home : {"HOME", "USERPROFILE"}) {
    if (auto v = env_text(home)) return {fs::path(*v) / ".config" / "quarnex" / "config.toml", home};
  }
  return {std::nullopt, ""};
}

std::optional<std::filesystem::path> config_path() { return locate_config_file().path; }

bool config_file_exists(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string display_path(const std::filesystem::path& path) {
  return text::to_valid_utf8(path.native(), text::Repair::kPerByte);
}

Result<toml::table> read_config_file(const std::filesystem::path& path) {
  const std::string shown = display_path(path);
  Result<std::string> bytes = read_regular_file(path);
  QUARNEX_TRY_CONTEXT(bytes, "failed to read " + shown);
  if (!text::is_valid_utf8(*bytes)) {
    return Error("stream did not contain valid UTF-8").with_context("failed to read " + shown);
  }
  return parse_config_text(*bytes, shown);
}

Result<toml::table> parse_config_text(std::string_view bytes, const std::string& shown) {
  if (!nesting_depth_ok(bytes)) {
    return Error("keys, tables or arrays nest deeper than " + std::to_string(MAX_NESTING) + " levels")
        .with_context("failed to parse " + shown);
  }
  try {
    return toml::parse(bytes, shown);
  } catch (const toml::parse_error& e) {
    const toml::source_position at = e.source().begin;
    return Error(std::string(e.description()) + " (line " + std::to_string(at.line) + ", column " +
                 std::to_string(at.column) + ")")
        .with_context("failed to parse " + shown);
  } catch (const std::exception& e) {
    return Error(e.what()).with_context("failed to parse " + shown);
  } catch (...) {
    return Error("unknown failure").with_context("failed to parse " + shown);
  }
}

const std::optional<toml::table>& load_config_file() {
  // A function-local static is initialised once, and concurrent first callers wait for
  // that initialisation to finish.
  static const std::optional<toml::table> cached = []() -> std::optional<toml::table> {
    const std::optional<std::filesystem::path> path = config_path();
    if (!path || !config_file_exists(*path)) return std::nullopt;
    Result<toml::table> table = read_config_file(*path);
    if (!table.ok()) return std::nullopt;
    return std::move(table).value();
  }();
  return cached;
}

}  // namespace quarnex_core::config

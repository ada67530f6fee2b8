// `quarnex compress [--provider P] [--preset NAME] [--report text|json] [-q] [--diff]
// [FILE|-]`: reads one request body (a file, or standard input for "-" or no file),
// compresses it, writes the compressed body to standard output and a readable report to
// standard error, or with `--report json` the whole result as one JSON object to
// standard output. `--diff` adds, on standard error, what every kept stage changed.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>

#include "cli_io.h"
#include "provider_kind.h"

namespace quarnex_cli {

enum class ReportFormat { Text, Json };

struct CompressOptions {
  std::optional<quarnex_core::Provider> provider;
  std::optional<std::string> preset;
  ReportFormat report = ReportFormat::Text;
  bool quiet = false;               // no report on standard error
  bool diff = false;                // show what each kept stage changed
  std::optional<std::string> file;  // nullopt: standard input
};

struct HelpRequested {};
struct UsageError {
  std::string message;
};

using ParsedCompressArgs = std::variant<CompressOptions, HelpRequested, UsageError>;

// Accepts "--opt value" and "--opt=value"; "--" ends the options.
ParsedCompressArgs parse_compress_args(std::span<const std::string> args);

int run_compress_command(std::span<const std::string> args, CliIo& io);

}  // namespace quarnex_cli

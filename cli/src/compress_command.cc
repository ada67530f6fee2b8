#include "compress_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "compress.h"
#include "config/dense_config.h"
#include "report_format.h"

namespace quarnex_cli {
namespace {

constexpr std::string_view HELP =
    "usage: quarnex compress [--provider openai|anthropic|google] [--preset NAME]\n"
    "                        [--report json] [FILE|-]\n"
    "\n"
    "Compresses one LLM API request body (JSON) read from FILE, or from standard input\n"
    "when FILE is '-' or absent. Writes the compressed body to standard output and a\n"
    "report of each stage to standard error.\n"
    "\n"
    "options:\n"
    "  --provider P    the body's API shape; detected from the body when absent\n"
    "  --preset NAME   a workload preset (safe, aggressive, agent, code, rag, ...);\n"
    "                  when absent: QUARNEX_PRESET or the configuration file\n"
    "  --report json   write the whole result as one JSON object to standard output\n"
    "  -h, --help      show this help\n"
    "\n"
    "exit status: 0 success, 1 compression failed, 2 usage error\n";

// Splits "--name=value" into name and value; anything else is returned unchanged.
std::pair<std::string, std::optional<std::string>> split_option(const std::string& arg) {
  size_t eq = arg.find('=');
  if (arg.rfind("--", 0) != 0 || eq == std::string::npos) return {arg, std::nullopt};
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

std::optional<std::string> read_input(const std::optional<std::string>& file, CliIo& io,
                                      std::string& error) {
  if (!file) {
    std::ostringstream body;
    body << io.in.rdbuf();
    return body.str();
  }
  std::ifstream stream(*file, std::ios::binary);
  if (!stream) {
    error = "cannot open '" + *file + "': " + std::strerror(errno);
    return std::nullopt;
  }
  std::string body((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) {
    error = "cannot read '" + *file + "'";
    return std::nullopt;
  }
  return body;
}

}  // namespace

ParsedCompressArgs parse_compress_args(std::span<const std::string> args) {
  CompressOptions options;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool is_option = !options_ended && arg.size() > 1 && arg[0] == '-';
    if (!is_option) {
      if (options.file) return UsageError{"more than one input file given"};
      options.file = arg;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") return HelpRequested{};
    auto [name, inline_value] = split_option(arg);
    if (name != "--provider" && name != "--preset" && name != "--report") {
      return UsageError{"unknown option '" + arg + "'"};
    }
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return UsageError{"option '" + name + "' needs a value"};
    }
    if (name == "--provider") {
      options.provider = quarnex_core::provider_from_name(value);
      if (!options.provider) {
        return UsageError{"unknown provider '" + value + "' (expected openai, anthropic or google)"};
      }
    } else if (name == "--preset") {
      options.preset = value;
    } else if (value == "json") {
      options.report = ReportFormat::Json;
    } else if (value == "text") {
      options.report = ReportFormat::Text;
    } else {
      return UsageError{"unknown report format '" + value + "' (expected json or text)"};
    }
  }
  if (options.file == "-") options.file.reset();
  return options;
}

int run_compress_command(std::span<const std::string> args, CliIo& io) {
  ParsedCompressArgs parsed = parse_compress_args(args);
  if (std::holds_alternative<HelpRequested>(parsed)) {
    io.out << HELP;
    return EXIT_OK;
  }
  if (const auto* usage = std::get_if<UsageError>(&parsed)) {
    io.err << "quarnex compress: " << usage->message << "\n"
           << "Try 'quarnex compress --help'.\n";
    return EXIT_USAGE;
  }
  const CompressOptions& options = std::get<CompressOptions>(parsed);

  std::optional<quarnex_core::config::DenseConfig> config;
  if (options.preset) {
    config = quarnex_core::config::DenseConfig::preset(*options.preset);
    if (!config) {
      io.err << "quarnex compress: unknown preset '" << *options.preset << "'\n";
      return EXIT_USAGE;
    }
  }

  std::string read_error;
  std::optional<std::string> body = read_input(options.file, io, read_error);
  if (!body) {
    io.err << "quarnex compress: " << read_error << "\n";
    return EXIT_FAILED;
  }

  quarnex_core::Result<quarnex_core::CompressOutput> result =
      config ? quarnex_core::compress_with_config(*body, options.provider, *config)
             : quarnex_core::compress(*body, options.provider);
  if (!result) {
    io.err << "quarnex compress: " << result.error().full() << "\n";
    return EXIT_FAILED;
  }
  if (options.report == ReportFormat::Json) {
    io.out << format_json_report(*result) << "\n";
  } else {
    io.out << result->request_json << "\n";
    io.err << format_text_report(*result, io.colour);
  }
  io.out.flush();
  return io.out ? EXIT_OK : EXIT_FAILED;
}

}  // namespace quarnex_cli

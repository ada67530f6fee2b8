/*
 * Turns the compress command line into options, a help request or a usage error, then runs one
 * compression. The order in run_compress_command is fixed: parse the arguments, look up the
 * preset, read the input, compress with an optional stage observer, write the diff, write the
 * result and report, then flush and check standard output. Help and usage errors return before any
 * input is read. With --diff, a lambda holds a reference to a local string and appends to it
 * during compression, so that string must outlive the compress call.
 */
#include "compress_command.h"

#include <ostream>

#include "compress.h"
#include "config/dense_config.h"
#include "input_reader.h"
#include "json/value.h"
#include "report_format.h"
#include "report_json.h"
#include "stage_diff.h"

namespace quarnex_cli {
namespace {

constexpr std::string_view HELP =
    "usage: quarnex compress [--provider openai|anthropic|google] [--preset NAME]\n"
    "                        [--report text|json] [-q] [--diff] [FILE|-]\n"
    "\n"
    "Compresses one LLM API request body (JSON) read from FILE, or from standard input\n"
    "when FILE is '-' or absent (at most 256 MiB). Writes the compressed body to standard\n"
    "output and a report of each stage to standard error.\n"
    "\n"
    "options:\n"
    "  --provider P    the body's API shape; detected from the body when absent\n"
    "  --preset NAME   a workload preset (see 'quarnex presets'); when absent:\n"
    "                  QUARNEX_PRESET, the configuration file, or the automatic choice\n"
    "  --report text   a table of stages on standard error (the default)\n"
    "  --report json   the whole result as one JSON object on standard output\n"
    "  -q, --quiet     no report\n"
    "  --diff          show on standard error what each kept stage changed: removed\n"
    "                  lines ('- '), added lines and notes ('+ '), removed values\n"
    "  -h, --help      show this help\n"
    "\n"
    "exit status: 0 success, 1 compression failed or the input could not be read,\n"
    "2 usage error\n";

// Splits "--name=value" into name and value; anything else is returned unchanged.
std::pair<std::string, std::optional<std::string>> split_option(const std::string& arg) {
  // Only arguments starting with "--" and holding '=' are split, at the first '=': "--preset=a=b"
  // gives "--preset" and "a=b", while "-q=1" and "--diff" come back whole.
  size_t eq = arg.find('=');
  if (arg.rfind("--", 0) != 0 || eq == std::string::npos) return {arg, std::nullopt};
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

}  // namespace

ParsedCompressArgs parse_compress_args(std::span<const std::string> args) {
  CompressOptions options;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is not an option because it has one character, so it is taken as the file and
    // turned into standard input at the end. After "--", every argument is a file.
    bool is_option = !options_ended && arg.size() > 1 && arg[0] == '-';
    if (!is_option) {
      // A second positional argument is rejected, including a "-" given after a file name.
      if (options.file) return UsageError{"more than one input file given"};
      options.file = arg;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Help wins over anything later on the line, but an error in an earlier argument has already
    // returned.
    if (arg == "-h" || arg == "--help") return HelpRequested{};
    if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (arg == "--diff") {
      options.diff = true;
      continue;
    }
    auto [name, inline_value] = split_option(arg);
    // Only these three options take values, so a form like "--diff=x" reaches this check and is
    // reported as unknown.
    if (name != "--provider" && name != "--preset" && name != "--report") {
      return UsageError{"unknown option '" + arg + "'"};
    }
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < args.size()) {
      // The next argument is taken even when it starts with '-': "--preset -q" makes "-q" the
      // preset name, which then fails as an unknown preset.
      value = args[++i];
    } else {
      return UsageError{"option '" + name + "' needs a value"};
    }
    if (name == "--provider") {
      // When an option is repeated, the last value wins.
      options.provider = quarnex_core::provider_from_name(value);
      if (!options.provider) {
        return UsageError{"unknown provider '" + value + "' (expected openai, anthropic or google)"};
      }
    } else if (name == "--preset") {
      // The preset name is checked here, at parse time, so the later lookup in
      // run_compress_command finds it.
      if (!quarnex_core::config::DenseConfig::preset(value)) {
        return UsageError{"unknown preset '" + value +
                          "' (expected one of: " + quarnex_core::config::joined_preset_names(", ") + ")"};
      }
      options.preset = value;
    } else if (value == "json") {
      options.report = ReportFormat::Json;
    } else if (value == "text") {
      options.report = ReportFormat::Text;
    } else {
      return UsageError{"unknown report format '" + value + "' (expected text or json)"};
    }
  }
  // "-" means standard input. This also applies when "-" comes after "--".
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

  // With no --preset, config stays empty and compress_observed receives a null pointer.
  std::optional<quarnex_core::config::DenseConfig> config;
  if (options.preset) config = quarnex_core::config::DenseConfig::preset(*options.preset);

  // A read failure, such as a missing file or input over the size limit, exits with status 1
  // before anything is written to standard output.
  quarnex_core::Result<std::string> body = read_input(options.file, io.in);
  if (!body) {
    io.err << "quarnex compress: " << body.error().full() << "\n";
    return EXIT_FAILED;
  }

  std::string diff;
  // The observer stays default-constructed when --diff is absent.
  quarnex_core::pipeline::StageObserver observer;
  if (options.diff) {
    // Each observed stage appends its before/after difference to diff, in the order the stages
    // report.
    observer = [&diff](std::string_view stage, const quarnex_core::json::Value& before,
                       const quarnex_core::json::Value& after) { diff += document_diff(stage, before, after); };
  }
  quarnex_core::Result<quarnex_core::CompressOutput> result =
      quarnex_core::compress_observed(*body, options.provider, config ? &*config : nullptr, observer);
  if (!result) {
    io.err << "quarnex compress: " << result.error().full() << "\n";
    return EXIT_FAILED;
  }
  // The diff goes to standard error before the result, and it is written in JSON mode too.
  if (options.diff) io.err << (diff.empty() ? "no stage changed the body\n" : diff);
  // JSON mode writes only the whole result and ignores -q. Text mode writes the compressed body,
  // then the table unless -q is set.
  if (options.report == ReportFormat::Json) {
    io.out << quarnex_core::report_json(*result, true) << "\n";
  } else {
    io.out << result->request_json << "\n";
    if (!options.quiet) io.err << format_text_report(*result, io.colour);
  }
  // A write failure would otherwise go unnoticed, so the stream state is checked after flushing,
  // and a failed write exits with status 1 instead of 0.
  io.out.flush();
  if (!io.out) {
    io.err << "quarnex compress: cannot write the result to standard output\n";
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

}  // namespace quarnex_cli

/*
 * Parses the count options inline, reads the text the same way compress does, and prints the
 * result of count_tokens: the number, then its tokenizer label and whether it is exact, unless -q
 * is set.
 */
#include "count_command.h"

#include <optional>
#include <ostream>

#include "input_reader.h"
#include "provider_kind.h"
#include "token_count.h"

namespace quarnex_cli {
namespace {

constexpr std::string_view HELP =
    "usage: quarnex count [--model M] [--provider openai|anthropic|google] [-q] [FILE|-]\n"
    "\n"
    "Counts the tokens of a text read from FILE, or from standard input when FILE is '-'\n"
    "or absent, and prints \"N tokens (TOKENIZER, exact)\" or \"N tokens (TOKENIZER,\n"
    "estimated)\". Counts are exact for OpenAI models whose tokenizer is known (gpt-4o,\n"
    "gpt-4.1, o3, ...), estimated otherwise. The provider follows from the model when not\n"
    "given: claude-* is Anthropic, gemini-* and gemma-* are Google, anything else OpenAI.\n"
    "\n"
    "options:\n"
    "  --model M       the model the text is for\n"
    "  --provider P    the API the model belongs to\n"
    "  -q, --quiet     print the number alone\n"
    "  -h, --help      show this help\n"
    "\n"
    "exit status: 0 success, 1 the input could not be read, 2 usage error\n";

int usage_error(CliIo& io, const std::string& message) {
  io.err << "quarnex count: " << message << "\nTry 'quarnex count --help'.\n";
  return EXIT_USAGE;
}

}  // namespace

int run_count_command(std::span<const std::string> args, CliIo& io) {
  std::optional<std::string> model;
  std::optional<quarnex_core::Provider> provider;
  std::optional<std::string> file;
  bool quiet = false;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" has fewer than two characters, so it is treated as the file. After "--", every
    // argument is a file.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (file) return usage_error(io, "more than one input file given");
      file = arg;
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-h" || arg == "--help") {
      io.out << HELP;
      return EXIT_OK;
    } else if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else if (arg == "--model" || arg == "--provider" || arg.rfind("--model=", 0) == 0 ||
               arg.rfind("--provider=", 0) == 0) {
      const size_t eq = arg.find('=');
      // Without '=', substr up to npos keeps the whole argument as the name.
      const std::string name = arg.substr(0, eq);
      std::string value;
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return usage_error(io, "option '" + name + "' needs a value");
      }
      if (name == "--model") {
        model = value;
      } else if (!(provider = quarnex_core::provider_from_name(value))) {
        return usage_error(io, "unknown provider '" + value + "' (expected openai, anthropic or google)");
      }
    } else {
      return usage_error(io, "unknown option '" + arg + "'");
    }
  }
  // "-" is mapped to standard input, as in compress.
  if (file == "-") file.reset();

  quarnex_core::Result<std::string> text = read_input(file, io.in);
  if (!text) {
    io.err << "quarnex count: " << text.error().full() << "\n";
    return EXIT_FAILED;
  }
  // Model and provider are passed as given, and either may be empty.
  quarnex_core::TokenCount counted = quarnex_core::count_tokens(*text, model, provider);
  io.out << counted.count;
  // With -q, only the number and the newline are printed.
  if (!quiet) io.out << " tokens (" << counted.label << ", " << (counted.exact ? "exact" : "estimated") << ")";
  io.out << "\n";
  return EXIT_OK;
}

}  // namespace quarnex_cli

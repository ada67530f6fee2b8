// The needle benchmark: does compression keep the text that answers the question?
//
// Runs every case of needle_cases.h through each preset and the automatic choice and
// prints, per preset, the input tokens before and after (all cases, and the cases
// whose long text is a tool output) and how many needles survive in the compressed
// body's strings (with the n-gram glossary expanded, as the model is told to read it).
// `--cases` adds one line per case and preset naming lost needles;
// `--body N` prints the body of case N (from 0) instead, to run it through the CLI.
//
//   build-bench/bench/needle_bench [--cases | --body N]
//
// Not a timed benchmark and not part of the test suite; it reads material installed on
// this machine (see needle_cases.h).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compress.h"
#include "config/dense_config.h"
#include "json/parse.h"
#include "json/value.h"
#include "needle_cases.h"

namespace {

using namespace quarnex_core;

void collect_strings(const json::Value& value, std::string& out) {
  switch (value.type()) {
    case json::Type::String:
      out += value.as_string();
      out += '\n';
      break;
    case json::Type::Array:
      for (const json::Value& item : value.as_array()) collect_strings(item, out);
      break;
    case json::Type::Object:
      for (const json::Member& m : value.as_object()) collect_strings(m.value, out);
      break;
    default:
      break;
  }
}

// The n-gram stage replaces repeated phrases by codes and lists them in a glossary the
// model is told to expand; a needle counts as kept when it is there once expanded.
void expand_glossary(std::string& texts) {
  constexpr std::string_view INTRO = "Glossary (expand when reading): ";
  const size_t at = texts.find(INTRO);
  if (at == std::string::npos) return;
  const size_t start = at + INTRO.size();
  const std::string line = texts.substr(start, texts.find('\n', start) - start);
  const size_t first_digit = line.find_first_of("0123456789");
  if (first_digit == std::string::npos) return;
  const std::string sigil = line.substr(0, first_digit);
  // Entries "<sigil>N=phrase" joined by "; ".
  std::vector<std::pair<std::string, std::string>> entries;
  size_t pos = 0;
  while (pos < line.size() && line.compare(pos, sigil.size(), sigil) == 0) {
    const size_t equals = line.find('=', pos);
    if (equals == std::string::npos) break;
    size_t next = line.find("; " + sigil, equals);
    while (next != std::string::npos && !std::isdigit(static_cast<unsigned char>(line[next + 2 + sigil.size()]))) {
      next = line.find("; " + sigil, next + 1);
    }
    entries.emplace_back(line.substr(pos, equals - pos),
                         line.substr(equals + 1, next == std::string::npos ? std::string::npos : next - equals - 1));
    pos = next == std::string::npos ? line.size() : next + 2;
  }
  std::string body =
      texts.substr(0, at) +
      texts.substr(texts.find('\n', start) == std::string::npos ? texts.size() : texts.find('\n', start));
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {  // §12 before §1
    std::string expanded;
    for (size_t k = 0; k < body.size();) {
      if (body.compare(k, it->first.size(), it->first) == 0 &&
          (k + it->first.size() == body.size() ||
           !std::isdigit(static_cast<unsigned char>(body[k + it->first.size()])))) {
        expanded += it->second;
        k += it->first.size();
      } else {
        expanded += body[k++];
      }
    }
    body = std::move(expanded);
  }
  texts = std::move(body);
}

struct Totals {
  uint64_t before = 0, after = 0, tool_before = 0, tool_after = 0;
  size_t needles = 0, kept = 0, failures = 0;
};

double saved(uint64_t before, uint64_t after) {
  return before == 0 ? 0.0 : 100.0 * (1.0 - static_cast<double>(after) / static_cast<double>(before));
}

}  // namespace

int main(int argc, char** argv) {
  const bool per_case = argc > 1 && std::strcmp(argv[1], "--cases") == 0;
  const std::vector<quarnex_bench::NeedleCase> cases = quarnex_bench::needle_cases();
  if (argc > 2 && std::strcmp(argv[1], "--body") == 0) {
    const size_t n = std::strtoul(argv[2], nullptr, 10);
    if (n >= cases.size()) return 2;
    std::fwrite(cases[n].body.data(), 1, cases[n].body.size(), stdout);
    return 0;
  }
  std::printf("%zu cases\n\n", cases.size());
  std::printf("%-11s %22s %7s %22s %7s %9s\n", "preset", "tokens before -> after", "saved", "tool outputs", "saved",
              "needles");

  for (const char* name : {"safe", "lossless", "agent", "code", "rag", "aggressive", "auto"}) {
    const std::optional<config::DenseConfig> preset = config::DenseConfig::preset(name);
    Totals t;
    for (const quarnex_bench::NeedleCase& c : cases) {
      Result<CompressOutput> out = compress_with_config(c.body, c.provider, *preset);
      t.needles += c.needles.size();
      if (!out.ok()) {
        ++t.failures;
        std::printf("  %s / %s: failed: %s\n", name, c.name.c_str(), out.error().outermost().c_str());
        continue;
      }
      std::string texts;
      if (Result<json::Value> body = json::parse(out->request_json); body.ok()) collect_strings(*body, texts);
      expand_glossary(texts);
      std::string lost;
      for (const std::string& needle : c.needles) {
        if (texts.find(needle) != std::string::npos) {
          ++t.kept;
        } else {
          lost += " \"" + needle + "\"";
        }
      }
      t.before += out->input_tokens_before;
      t.after += out->input_tokens_after;
      if (c.tool_output) {
        t.tool_before += out->input_tokens_before;
        t.tool_after += out->input_tokens_after;
      }
      if (per_case) {
        std::printf("  %-10s %-32s %8llu -> %-8llu %s%s\n", name, c.name.c_str(),
                    static_cast<unsigned long long>(out->input_tokens_before),
                    static_cast<unsigned long long>(out->input_tokens_after),
                    lost.empty() ? "all kept" : "lost:", lost.c_str());
      }
    }
    std::printf("%-11s %10llu -> %-9llu %6.1f%% %10llu -> %-9llu %6.1f%% %4zu/%-4zu\n", name,
                static_cast<unsigned long long>(t.before), static_cast<unsigned long long>(t.after),
                saved(t.before, t.after), static_cast<unsigned long long>(t.tool_before),
                static_cast<unsigned long long>(t.tool_after), saved(t.tool_before, t.tool_after), t.kept, t.needles);
  }
  return 0;
}

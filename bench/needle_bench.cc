// The needle benchmark: does compression keep the text that answers the question?
//
// Runs every case of needle_cases.h through each preset and the automatic choice and
// prints, per preset, the input tokens before and after (all cases, and the cases
// whose long text is a tool output) and how many needles survive in the compressed
// body's strings. `--cases` adds one line per case and preset naming lost needles.
//
//   build-bench/bench/needle_bench [--cases]
//
// Not a timed benchmark and not part of the test suite; it reads material installed on
// this machine (see needle_cases.h).
#include <cstdio>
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
    default: break;
  }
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
  std::printf("%zu cases\n\n", cases.size());
  std::printf("%-11s %22s %7s %22s %7s %9s\n", "preset", "tokens before -> after", "saved", "tool outputs",
              "saved", "needles");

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
                    static_cast<unsigned long long>(out->input_tokens_after), lost.empty() ? "all kept" : "lost:",
                    lost.c_str());
      }
    }
    std::printf("%-11s %10llu -> %-9llu %6.1f%% %10llu -> %-9llu %6.1f%% %4zu/%-4zu\n", name,
                static_cast<unsigned long long>(t.before), static_cast<unsigned long long>(t.after),
                saved(t.before, t.after), static_cast<unsigned long long>(t.tool_before),
                static_cast<unsigned long long>(t.tool_after), saved(t.tool_before, t.tool_after), t.kept, t.needles);
  }
  return 0;
}

// Throughput of the tool-output stage on a 1 MB log and of each shaped compressor on
// 1 MB of its shape. Inputs vary their numbers, words and error density so that the
// template collapse and keep sizing do real work.
#include <benchmark/benchmark.h>

#include <string>

#include "ir.h"
#include "json/parse.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/toolout/compress_shaped.h"
#include "stages/toolout/stage.h"

namespace {

using namespace quarnex_core;
using namespace quarnex_core::stages::toolout;

// One MiB, used both as the input size and for byte counts.
constexpr size_t MB = 1 << 20;

// Eight words, indexed modulo 8 by every generator below.
const char* const WORDS[] = {"parser", "lexer", "cache", "router", "worker", "socket", "buffer", "module"};

// Each 97th index, starting at 0, writes a two-line error entry with a frame line. Other indexes
// write one info line whose numbers vary with i, i*13%500 and the word choice. Whole entries are
// appended until the size reaches bytes, so the output overshoots by at most one entry.
std::string log_text(size_t bytes) {
  std::string out;
  for (size_t i = 0; out.size() < bytes; ++i) {
    if (i % 97 == 0) {
      out += "2024-05-01 10:00:00 ERROR " + std::string(WORDS[i % 8]) + " failed at step " + std::to_string(i) + "\n";
      out += "    at frame " + std::to_string(i * 7 % 1000) + " in " + WORDS[(i + 3) % 8] + ".rs\n";
    } else {
      out += "2024-05-01 10:00:00 INFO " + std::string(WORDS[i % 8]) + " handled request " + std::to_string(i) +
             " in " + std::to_string(i * 13 % 500) + "ms from " + WORDS[(i / 8) % 8] + "\n";
    }
  }
  return out;
}

// Each file has a git header and 12 hunks of 20 lines. In each hunk, l=0, 9 and 18 are '+', l=11
// is '-', and the other 16 lines are context. The check is only made after a whole file, so the
// output can overshoot by almost one file. File 0's values are all value_0.
std::string diff_text(size_t bytes) {
  std::string out;
  for (size_t f = 0; out.size() < bytes; ++f) {
    out += "diff --git a/src/f" + std::to_string(f) + ".rs b/src/f" + std::to_string(f) + ".rs\n--- a/src/f" +
           std::to_string(f) + ".rs\n+++ b/src/f" + std::to_string(f) + ".rs\n";
    for (size_t h = 0; h < 12; ++h) {
      out += "@@ -" + std::to_string(h * 40) + ",20 +" + std::to_string(h * 40) + ",20 @@\n";
      for (size_t l = 0; l < 20; ++l) {
        const char mark = l % 9 == 0 ? '+' : (l % 11 == 0 ? '-' : ' ');
        out += std::string(1, mark) + "    let " + WORDS[l % 8] + " = value_" + std::to_string(f * l) + ";\n";
      }
    }
  }
  return out;
}

// The directory word changes every 50 lines and the module number every 400, while the line number
// is i, so matches cluster by file the way search results do.
std::string grep_text(size_t bytes) {
  std::string out;
  for (size_t i = 0; out.size() < bytes; ++i) {
    out += "src/" + std::string(WORDS[i / 50 % 8]) + "/mod" + std::to_string(i / 400) + ".rs:" + std::to_string(i) +
           ":    let " + WORDS[i % 8] + " = " + WORDS[(i * 3) % 8] + "(" + std::to_string(i) + ");\n";
  }
  return out;
}

// The log is escaped into a JSON string and placed as a tool message after a user question about
// the parser. The request is parsed once and copied with timing paused, as in the other stage
// benchmark.
void BM_ToolOutputStageOnLog(benchmark::State& state) {
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"user","content":"why does the parser fail?"},)"
                           R"({"role":"tool","tool_call_id":"c","content":)" +
                           json::to_compact(json::Value(log_text(MB))) + "}]}";
  ir::Request original;
  original.body = std::move(*json::parse(body));
  const ToolOutputStage stage(ToolOutputSettings{});
  const auto& adapter = provider::adapter_for(Provider::OpenAi);
  for (auto _ : state) {
    state.PauseTiming();
    ir::Request request = original;
    state.ResumeTiming();
    benchmark::DoNotOptimize(stage.apply(request, adapter).ok());
  }
  // Bytes are counted as one MiB per iteration. The real log is slightly longer, and the escaped
  // body is longer still.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MB));
}

void run_shaped(benchmark::State& state, const std::string& text, std::optional<Shape> shape) {
  // Both query words appear in the generated error lines ("parser", "failed").
  const QueryWords words = {"parser", "fail"};
  // Each call gets the same text and default settings, and the shape is always given explicitly.
  for (auto _ : state) benchmark::DoNotOptimize(compress_shaped(text, ShapedSettings{}, words, shape));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CompressLog(benchmark::State& state) { run_shaped(state, log_text(MB), Shape::Log); }
void BM_CompressDiff(benchmark::State& state) { run_shaped(state, diff_text(MB), Shape::Diff); }
void BM_CompressGrep(benchmark::State& state) { run_shaped(state, grep_text(MB), Shape::Grep); }

// Line selection on outputs without any error line, so that keep sizing (distinct
// bigrams and near-copy count over every line) decides: 100,000 lines of about 34
// bytes, each a little different.
std::string quiet_lines(size_t lines) {
  std::string out;
  for (size_t i = 0; i < lines; ++i) {
    // The number i*7919 % 100003 spreads the values: i=1 gives 7919 and i=13 gives
    // 102947-100003=2944. The three words change every line, every 8 lines and every 64 lines.
    out += std::string(WORDS[i % 8]) + " served " + WORDS[(i / 8) % 8] + " " + std::to_string(i * 7919 % 100003) +
           " via " + WORDS[(i / 64) % 8] + "\n";
  }
  return out;
}

void BM_CompressQuietLines(benchmark::State& state) {
  const std::string text = quiet_lines(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // With no query words, no line gains priority from a query match.
    benchmark::DoNotOptimize(compress_shaped(text, ShapedSettings{}, QueryWords{}, Shape::Log));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  // The lines counter reports the argument so results can be compared per line count.
  state.counters["lines"] = static_cast<double>(state.range(0));
}

// Measures 10,000, 50,000 and 100,000 lines.
BENCHMARK(BM_CompressQuietLines)->Arg(10'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolOutputStageOnLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressDiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressGrep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

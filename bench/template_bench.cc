// Throughput of the template collapse and of the line templates it is built on, on
// 1 MB tool outputs of three kinds.
#include <benchmark/benchmark.h>

#include <string>

#include "stages/toolout/template_collapse.h"

namespace {

using namespace quarnex_core::stages::toolout::templates;

constexpr size_t MB = 1 << 20;

// A server log: runs of requests, with interleaved notes and evenly spaced timestamps.
std::string repetitive_log(std::string_view word) {
  std::string text;
  for (size_t i = 0; text.size() < MB; ++i) {
    text += "2024-05-01T10:" + std::to_string(10 + i / 60 % 50) + ":" + std::to_string(10 + i % 50) + "Z worker-" +
            std::to_string(i % 7) + " " + std::string(word) + " /api/items/" + std::to_string(i * 37 % 1000) +
            " status=" + std::to_string(i % 5 == 0 ? 500 : 200) + " took " + std::to_string(i % 97) + "ms\n";
    if (i % 11 == 0) text += "note " + std::to_string(i) + " cache warm\n";
  }
  return text;
}

// Lines of many different shapes, so that the bucket cap is reached.
std::string distinct_shapes() {
  std::string text;
  for (size_t i = 0; text.size() < MB; ++i) {
    text += std::string(1 + i % 13, static_cast<char>('a' + i % 26)) + " " + std::to_string(i) + " " +
            std::string(i % 29, static_cast<char>('k' + i % 9)) + "\n";
  }
  return text;
}

void run_collapse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(collapse_global(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CollapseRepetitiveLog(benchmark::State& state) { run_collapse(state, repetitive_log("GET")); }
void BM_CollapseDistinctShapes(benchmark::State& state) { run_collapse(state, distinct_shapes()); }
void BM_CollapseNonAsciiLog(benchmark::State& state) {
  run_collapse(state, repetitive_log("\u043f\u043e\u043b\u0443\u0447\u0438\u0442\u044c"));
}

void BM_TemplateOfLines(benchmark::State& state) {
  const std::string text = repetitive_log("GET");
  for (auto _ : state) {
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      benchmark::DoNotOptimize(template_of(std::string_view(text).substr(start, end - start)));
      start = end + 1;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_CollapseRepetitiveLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollapseDistinctShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollapseNonAsciiLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TemplateOfLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Throughput of the n-gram glossary stage: on the mixed chat body (repetitive prose,
// logs and JSON records, counted with the exact gpt-4o encoding), and on a document
// of distinct words that appears twice, where every window of 2 to 32 words is a
// candidate and the selection has the most phrases to price.
#include <benchmark/benchmark.h>

#include <string>

#include "bodies.h"
#include "ir.h"
#include "json/parse.h"
#include "provider/provider.h"
#include "stages/ngram/stage.h"

namespace {

using namespace quarnex_core;

constexpr size_t MB = 1 << 20;

void run_stage(benchmark::State& state, const std::string& body, size_t bytes) {
  ir::Request original;
  original.body = std::move(*json::parse(body));
  const auto& adapter = provider::adapter_for(Provider::OpenAi);
  const auto stage = stages::ngram::make_ngram_stage({32});
  for (auto _ : state) {
    state.PauseTiming();
    ir::Request request = original;
    state.ResumeTiming();
    benchmark::DoNotOptimize(stage->apply(request, adapter).ok());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_NgramStageChatBody(benchmark::State& state) { run_stage(state, quarnex_bench::chat_body(MB), MB); }
BENCHMARK(BM_NgramStageChatBody)->Unit(benchmark::kMillisecond);

// "w0 w1 w2 ..." up to half a megabyte, sent in two user messages.
void BM_NgramStageDocumentTwice(benchmark::State& state) {
  std::string document;
  for (size_t i = 0; document.size() < MB / 2; ++i) document += "w" + std::to_string(i) + " ";
  const std::string message = R"({"role":"user","content":")" + document + R"("})";
  run_stage(state, R"({"model":"gpt-4o","messages":[)" + message + "," + message + "]}", 2 * document.size());
}
BENCHMARK(BM_NgramStageDocumentTwice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

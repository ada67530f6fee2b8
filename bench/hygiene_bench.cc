// Throughput of the hygiene and dedup stages and of the pieces whose cost could grow
// with hostile input: the inline JSON scan and word-boundary patterns.
#include <benchmark/benchmark.h>

#include <string>

#include "bodies.h"
#include "ir.h"
#include "json/parse.h"
#include "provider/provider.h"
#include "stages/dedup/stage.h"
#include "stages/hygiene/stage.h"
#include "stages/regex/regex.h"

namespace {

using namespace quarnex_core;

// One mebibyte (1,048,576 bytes), used both as the chat body target and as the size of the
// synthetic texts.
constexpr size_t MB = 1 << 20;

// Called once per benchmark before the timed loop, so parsing is not part of the measured cost.
ir::Request chat_request() {
  ir::Request request;
  request.body = std::move(*json::parse(quarnex_bench::chat_body(MB)));
  return request;
}

// Times only stage.apply. Each iteration copies the prepared request with timing paused, so every
// run starts from the same input rather than from the output of an earlier iteration.
void run_stage(benchmark::State& state, const gate::Transform& stage) {
  const ir::Request original = chat_request();
  const auto& adapter = provider::adapter_for(Provider::OpenAi);
  for (auto _ : state) {
    state.PauseTiming();
    ir::Request request = original;
    state.ResumeTiming();
    benchmark::DoNotOptimize(stage.apply(request, adapter).ok());
  }
  // Throughput counts MB per iteration, which is the requested size rather than the exact body
  // size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MB));
}

void BM_HygieneStage(benchmark::State& state) {
  run_stage(state, *stages::hygiene::make_hygiene_stage({3, true, true}));
}
BENCHMARK(BM_HygieneStage)->Unit(benchmark::kMillisecond);

void BM_DedupStage(benchmark::State& state) {
  // Args 0 and 1 run the stage with its second option off and on, reported under the name near.
  run_stage(state, *stages::dedup::make_dedup_stage({3, state.range(0) != 0}));
}
BENCHMARK(BM_DedupStage)->ArgName("near")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Appends whole copies of unit until size is reached, then trims the excess. The 8-byte unit below
// fills 1 MB with exactly 131,072 copies, so nothing is cut.
std::string repeat_to(std::string_view unit, size_t size) {
  std::string s;
  while (s.size() < size) s += unit;
  s.resize(size);
  return s;
}

// Brackets that each open a plausible candidate that never closes.
void BM_InlineScanUnmatchedBrackets(benchmark::State& state) {
  const std::string text = repeat_to("[\"a {\"b ", MB);
  for (auto _ : state) benchmark::DoNotOptimize(stages::hygiene::minify_inline_json(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_InlineScanUnmatchedBrackets)->Unit(benchmark::kMillisecond);

void BM_InlineScanProse(benchmark::State& state) {
  const std::string text = repeat_to(
      "The deployment failed because the migration step timed out {see logs} while waiting [on a lock]. ", MB);
  for (auto _ : state) benchmark::DoNotOptimize(stages::hygiene::minify_inline_json(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_InlineScanProse)->Unit(benchmark::kMillisecond);

// Case-insensitive whole-word match of error, fatal, fail, failed, failure and panic.
constinit stages::regex::LazyRegex FAILURE_WORD("(?i)\\b(error|fatal|fail(?:ed|ure)?|panic)\\b");

// Word-boundary matching: native on ASCII text, checked at each candidate otherwise.
void BM_WordBoundaryPattern(benchmark::State& state) {
  // Arg 1 swaps plain e for é, so candidate words sit beside non-ASCII letters; otherwise the two
  // texts match word for word.
  const std::string text = repeat_to(state.range(0) ? "caf\u00e9 errorless r\u00e9sum\u00e9 failed: \u00e9rror ok\n"
                                                    : "cafe errorless resume failed: xrror ok\n",
                                     MB);
  for (auto _ : state) {
    size_t n = 0;
    // Counting the matches gives the callback an effect that the optimiser must keep.
    FAILURE_WORD->for_each(text, [&](const stages::regex::Match&) { ++n; });
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WordBoundaryPattern)->ArgName("non_ascii")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Parse and print throughput of the request document on 1 MB and 20 MB bodies, with
// simdjson's DOM parse of the same bytes measured in the same run as the reference.
// Compare the MB/s columns: parse / simdjson gives the ratio.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "bodies.h"
#include "json/parse.h"
#include "json/print.h"

namespace {

const std::string& body_of(size_t bytes) {
  static std::string one = quarnex_bench::chat_body(1 << 20);
  static std::string twenty = quarnex_bench::chat_body(20 << 20);
  return bytes == (1u << 20) ? one : twenty;
}

void BM_Parse(benchmark::State& state) {
  const std::string& body = body_of(state.range(0));
  for (auto _ : state) {
    auto doc = quarnex_core::json::parse(body);
    if (!doc.ok()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_Print(benchmark::State& state) {
  const std::string& body = body_of(state.range(0));
  auto doc = quarnex_core::json::parse(body);
  for (auto _ : state) {
    std::string out = quarnex_core::json::to_compact(*doc);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_SimdjsonDomParse(benchmark::State& state) {
  const std::string& body = body_of(state.range(0));
  simdjson::dom::parser parser;
  simdjson::padded_string padded(body);
  for (auto _ : state) {
    auto doc = parser.parse(padded);
    if (doc.error()) state.SkipWithError("simdjson parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

BENCHMARK(BM_Parse)->Arg(1 << 20)->Arg(20 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print)->Arg(1 << 20)->Arg(20 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonDomParse)->Arg(1 << 20)->Arg(20 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

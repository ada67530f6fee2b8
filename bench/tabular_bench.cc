// Throughput of the json-crush and serialize-toon stages on one tool result that holds
// a 5 MB JSON array of 20,000 objects (OpenAI Chat shape). The parse of the same array
// is measured in the same run: each stage parses the text once, so stage / parse shows
// what the stage adds on top of reading its input. Both stages are single passes over
// the rows plus, for json-crush, the selection.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "json/parse.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/json_crush/stage.h"
#include "stages/serialize/stage.h"

namespace {

using namespace quarnex_core;

const std::string& array_text() {
  static const std::string text = [] {
    std::string out = "[";
    char row[320];
    for (int i = 0; i < 20000; ++i) {
      std::snprintf(
          row, sizeof row,
          R"(%s{"id":%d,"customer":"customer-%05d","email":"user%d@example.com","plan":"%s",)"
          R"("status":"%s","region":"eu-west-%d","seats":%d,"mrr":%d.%02d,"created":"2026-0%d-1%dT08:%02d:00Z",)"
          R"("notes":"renewal call scheduled with the account owner"})",
          i ? "," : "", i, i, i, i % 7 ? "team" : "enterprise", i % 97 ? "active" : "payment failed", i % 3, 1 + i % 40,
          50 + i % 900, i % 100, 1 + i % 9, i % 10, i % 60);
      out += row;
    }
    return out + "]";
  }();
  return text;
}

ir::Request request() {
  std::string body =
      R"({"model":"gpt-4o","messages":[{"role":"user","content":"Which enterprise accounts failed payment?"},)"
      R"({"role":"tool","tool_call_id":"q1","content":)" +
      json::to_compact(json::Value(array_text())) + "}]}";
  return ir::Request{*json::parse(body), Provider::OpenAi, {}, {}};
}

void run_stage(benchmark::State& state, const gate::Transform& stage) {
  const ir::Request base = request();
  const provider::Provider& adapter = provider::adapter_for(Provider::OpenAi);
  for (auto _ : state) {
    state.PauseTiming();
    ir::Request r = base;
    state.ResumeTiming();
    Status s = stage.apply(r, adapter);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * array_text().size()));
}

void BM_ParseArray(benchmark::State& state) {
  for (auto _ : state) {
    auto v = json::parse(array_text());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * array_text().size()));
}

void BM_JsonCrush(benchmark::State& state) { run_stage(state, *stages::json_crush::make_json_crush_stage(50)); }

void BM_SerializeToon(benchmark::State& state) {
  run_stage(state, *stages::serialize::make_serialize_stage(stages::serialize::SerializeSettings{}));
}

void BM_SerializeCsv(benchmark::State& state) {
  stages::serialize::SerializeSettings settings;
  settings.csv = true;
  run_stage(state, *stages::serialize::make_serialize_stage(settings));
}

BENCHMARK(BM_ParseArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonCrush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeToon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeCsv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Cost of the tool-definition stage on first-turn agent requests: all three parts on
// requests of 16 to 1024 tools with a short question, and selection alone with 256
// tools against question texts of 16 KB to 1 MB (the name search reads every text).
#include <benchmark/benchmark.h>

#include <string>

#include "ir.h"
#include "json/parse.h"
#include "provider/provider.h"
#include "stages/tool_definitions/stage.h"

namespace {

using namespace quarnex_core;

// Builds one function tool whose name, description, schema title and second property name all
// contain k, so no two tools are identical. For k=3 the name is tool_3_lookup and the property is
// warehouse_3.
std::string tool(int k) {
  const std::string n = std::to_string(k);
  return R"({"type":"function","function":{"name":"tool_)" + n + R"(_lookup","description":"Looks up record )" + n +
         R"( in the inventory service. Returns the current stock level, the warehouse location and the last audit)"
         R"( date. Prefer it over guessing; results are cached for ten minutes, so repeated calls are cheap. Do not)"
         R"( call it in a loop over many records: use the batch export instead, which is faster and cheaper.",)"
         R"("parameters":{"$schema":"http://json-schema.org/draft-07/schema#","title":"Lookup )" +
         n +
         R"(","type":"object","properties":{"record_id":{"type":["string"],"description":"The record."},)"
         R"("warehouse_)" +
         n + R"(":{"type":"string","description":"The record."}},"required":["record_id"]}}})";
}

// The question is padded with whole sentences until it reaches at least question_bytes, so it can
// overshoot by part of one sentence. With 0 it is just the first sentence, which names record 17
// (from tool 17's description) and warehouse_3 (tool 3's property).
ir::Request request(int tools, size_t question_bytes) {
  std::string question = "Where is record 17 stored, and which warehouse_3 holds it? ";
  while (question.size() < question_bytes) question += "Please also check the stock levels of the audit. ";
  std::string body = R"({"model":"gpt-4o","messages":[{"role":"system","content":"You manage stock."},)"
                     R"({"role":"user","content":")" +
                     question + R"("}],"tools":[)";
  for (int k = 0; k < tools; ++k) body += (k > 0 ? "," : "") + tool(k);
  body += "]}";
  ir::Request r;
  // The body is parsed once here, outside timing, so each iteration copies a tree instead of
  // parsing text.
  r.body = std::move(*json::parse(body));
  return r;
}

// The stage and adapter are built once. Each iteration copies the original request with timing
// paused, so every apply starts from the same untouched body and only apply itself is measured.
void run(benchmark::State& state, const stages::tool_definitions::ToolSettings& settings, const ir::Request& original) {
  const auto stage = stages::tool_definitions::make_tool_stage(settings);
  const auto& adapter = provider::adapter_for(Provider::OpenAi);
  for (auto _ : state) {
    state.PauseTiming();
    ir::Request r = original;
    state.ResumeTiming();
    // DoNotOptimize on ok() keeps the call from being optimized away; the result is not checked.
    benchmark::DoNotOptimize(stage->apply(r, adapter).ok());
  }
}

void BM_ToolStageAllParts(benchmark::State& state) {
  // All three parts are switched on, with the same first setting as the selection benchmark. Items
  // are counted as tools per iteration.
  run(state, {300, true, true, true}, request(static_cast<int>(state.range(0)), 0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Runs with 16, 64, 256 and 1024 tools.
BENCHMARK(BM_ToolStageAllParts)->ArgName("tools")->RangeMultiplier(4)->Range(16, 1024)->Unit(benchmark::kMicrosecond);

void BM_ToolSelectionLongText(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  // Only the first flag is on, so the question length drives the cost.
  run(state, {300, true, false, false}, request(256, bytes));
  // Bytes processed counts the requested question size, not the padded question or the whole body.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
// A multiplier of 8 from 16 KiB to 1 MiB gives 16384, 131072 and 1048576 bytes.
BENCHMARK(BM_ToolSelectionLongText)
    ->ArgName("bytes")
    ->RangeMultiplier(8)
    ->Range(16 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

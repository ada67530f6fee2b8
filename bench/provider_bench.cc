// Content addressing over large bodies: listing the content text pointers and the
// compressible zone of an OpenAI Chat body built by chat_body, across sizes, and of
// an Anthropic body of n short messages. A last case holds n messages beside n junk
// top-level keys: every per-pointer role lookup searches the top-level object, so its
// time shows how member lookup in a wide object scales.
#include <benchmark/benchmark.h>

#include <string>

#include "bodies.h"
#include "cache_zone.h"
#include "json/parse.h"
#include "provider/provider.h"

namespace {

using namespace quarnex_core;

ir::Request request_of(const std::string& text, Provider kind) {
  ir::Request request;
  request.body = json::parse(text).value();
  request.provider = kind;
  return request;
}

std::string short_messages(int64_t n, int64_t junk_keys) {
  std::string body = R"({"system":"Be terse.","messages":[)";
  for (int64_t i = 0; i < n; ++i) {
    if (i) body += ',';
    body += i % 2 ? R"({"role":"assistant","content":"an answer"})"
                  : R"({"role":"user","content":[{"type":"text","text":"a question"}]})";
  }
  body += ']';
  for (int64_t i = 0; i < junk_keys; ++i) body += ",\"k" + std::to_string(i) + "\":0";
  body += '}';
  return body;
}

void BM_ChatContentPointers(benchmark::State& state) {
  const std::string text = quarnex_bench::chat_body(static_cast<size_t>(state.range(0)));
  const ir::Request request = request_of(text, Provider::OpenAi);
  const provider::Provider& adapter = provider::adapter_for(Provider::OpenAi);
  for (auto _ : state) benchmark::DoNotOptimize(adapter.content_text_pointers(request));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ChatContentPointers)->RangeMultiplier(8)->Range(64 << 10, 16 << 20);

void BM_ChatCompressiblePointers(benchmark::State& state) {
  const std::string text = quarnex_bench::chat_body(static_cast<size_t>(state.range(0)));
  const ir::Request request = request_of(text, Provider::OpenAi);
  const provider::Provider& adapter = provider::adapter_for(Provider::OpenAi);
  for (auto _ : state) benchmark::DoNotOptimize(cache_zone::compressible_pointers(request, adapter));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ChatCompressiblePointers)->RangeMultiplier(8)->Range(64 << 10, 16 << 20);

void BM_AnthropicCompressiblePointers(benchmark::State& state) {
  const ir::Request request = request_of(short_messages(state.range(0), 0), Provider::Anthropic);
  const provider::Provider& adapter = provider::adapter_for(Provider::Anthropic);
  for (auto _ : state) benchmark::DoNotOptimize(cache_zone::compressible_pointers(request, adapter));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnthropicCompressiblePointers)->RangeMultiplier(8)->Range(1 << 10, 1 << 17);

void BM_CompressibleBesideWideTopLevel(benchmark::State& state) {
  const ir::Request request = request_of(short_messages(state.range(0), state.range(0)), Provider::OpenAi);
  const provider::Provider& adapter = provider::adapter_for(Provider::OpenAi);
  for (auto _ : state) benchmark::DoNotOptimize(cache_zone::compressible_pointers(request, adapter));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompressibleBesideWideTopLevel)->RangeMultiplier(2)->Range(1 << 10, 1 << 13);

}  // namespace

BENCHMARK_MAIN();

// Costs an attacker controls. Flooding: each iteration runs one workload on 100,000
// keys crafted to share one std::hash value and on 100,000 random keys of the same
// form, and reports both times and their ratio (near 1 when no table degrades):
//   object_keys  the safe preset on a body whose metadata object holds the keys
//   dedup_lines  dedup on a text of one key per line
//   ngram_words  the n-gram stage on a text of the keys as words
//   std_hash_set_10k  for reference, a std::unordered_set<std::string> of 10,000 of
//                the keys: what a table under the standard hash pays
// NearDedup: dedup with near-copies on, over distinct lines of random hex words
// (no two are near, the most groups to search), from 12,500 to 100,000 lines; the
// fitted complexity should read as linear.
#include <benchmark/benchmark.h>

#include <ctime>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "compress.h"
#include "config/dense_config.h"
#include "ir.h"
#include "json/parse.h"
#include "provider/provider.h"
#include "stages/dedup/stage.h"
#include "stages/ngram/stage.h"
#include "support/colliding_keys.h"

namespace {

using namespace quarnex_core;

constexpr size_t KEYS = 100'000;
// One word of letters after the 16 crafted bytes keeps lines and texts looking like
// prose rather than structured data.
constexpr std::string_view SUFFIX = "collectorrecordedthisvalue";

const std::vector<std::string>& keys(bool colliding) {
  static const std::vector<std::string> crafted = quarnex_test::colliding_keys(KEYS, SUFFIX);
  static const std::vector<std::string> random = quarnex_test::random_keys(KEYS, SUFFIX);
  return colliding ? crafted : random;
}

std::string object_body(const std::vector<std::string>& ks) {
  std::string body = R"({"model":"gpt-4o","messages":[{"role":"system","content":"be brief"},)"
                     R"({"role":"user","content":"hello"}],"metadata":{)";
  for (size_t i = 0; i < ks.size(); ++i) body += (i ? ",\"" : "\"") + ks[i] + "\":1";
  return body + "}}";
}

std::string joined(const std::vector<std::string>& ks, char separator) {
  std::string text;
  for (const std::string& k : ks) text += k + separator;
  return text;
}

void run_object_keys(const std::vector<std::string>& ks) {
  static const config::DenseConfig safe = *config::DenseConfig::preset("safe");
  benchmark::DoNotOptimize(compress_with_config(object_body(ks), Provider::OpenAi, safe).ok());
}

void run_dedup_lines(const std::vector<std::string>& ks) {
  benchmark::DoNotOptimize(stages::dedup::dedup_text(joined(ks, '\n'), {}));
}

void run_ngram_words(const std::vector<std::string>& ks) {
  ir::Request request;
  request.provider = Provider::Anthropic;
  json::Object message;
  message.set("role", json::Value("user"));
  message.set("content", json::Value(joined(ks, ' ')));
  json::Object body;
  body.set("model", json::Value("claude-sonnet-4"));
  body.set("messages", json::Value(json::Array{json::Value(std::move(message))}));
  request.body = json::Value(std::move(body));
  const auto stage = stages::ngram::make_ngram_stage({32});
  benchmark::DoNotOptimize(stage->apply(request, provider::adapter_for(Provider::Anthropic)).ok());
}

// The reference: a standard unordered_set with std::hash, on the first REFERENCE_KEYS
// keys only (20,000 already take 40 s; all 100,000 would take about twenty minutes).
constexpr size_t REFERENCE_KEYS = 10'000;
void run_std_hash_set(const std::vector<std::string>& ks) {
  std::unordered_set<std::string> set(ks.begin(), ks.begin() + REFERENCE_KEYS);
  benchmark::DoNotOptimize(set.size());
}

// CPU time of this process, so that other load on the machine does not skew the ratio.
double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <void (*Run)(const std::vector<std::string>&)>
void BM_Flooding(benchmark::State& state) {
  keys(true);  // generated once, outside the timing
  keys(false);
  double random_seconds = 0, colliding_seconds = 0;
  for (auto _ : state) {
    for (const bool colliding : {false, true}) {
      const double start = cpu_seconds();
      Run(keys(colliding));
      (colliding ? colliding_seconds : random_seconds) += cpu_seconds() - start;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["random_ms"] = 1000 * random_seconds / n;
  state.counters["colliding_ms"] = 1000 * colliding_seconds / n;
  state.counters["colliding/random"] = colliding_seconds / random_seconds;
}
BENCHMARK(BM_Flooding<run_object_keys>)->Name("Flooding/object_keys")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flooding<run_dedup_lines>)->Name("Flooding/dedup_lines")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flooding<run_ngram_words>)->Name("Flooding/ngram_words")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flooding<run_std_hash_set>)->Name("Flooding/std_hash_set_10k")->Unit(benchmark::kMillisecond);

std::string hex_lines(size_t lines) {
  std::mt19937_64 rng(7);
  static const char HEX[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    for (int w = 0; w < 8; ++w) {  // eight words of six hex digits
      if (w) text += ' ';
      const uint64_t r = rng();
      for (int d = 0; d < 6; ++d) text += HEX[(r >> (4 * d)) & 15];
    }
    text += '\n';
  }
  return text;
}

void BM_NearDedup(benchmark::State& state) {
  const size_t lines = static_cast<size_t>(state.range(0));
  const std::string text = hex_lines(lines);
  for (auto _ : state) benchmark::DoNotOptimize(stages::dedup::dedup_text(text, {3, true}));  // distance 3
  state.SetComplexityN(static_cast<int64_t>(lines));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NearDedup)
    ->Arg(12'500)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Skeletons and minified code of 1 MB of fenced code per language: the test fixture of
// the language pasted as one fenced block after another until the text holds 1 MB.
// Throughput is reported in bytes of text per second; "parse_share" is the part of
// the skeleton time that one parse of every block takes (the rest is the tree walks,
// identifier collection and the rewrite).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "stages/skeleton/code_language.h"
#include "stages/skeleton/fenced_code.h"
#include "stages/skeleton/minify_code.h"
#include "stages/skeleton/skeleton.h"
#include "stages/skeleton/syntax_tree.h"

namespace {

using namespace quarnex_core::stages::skeleton;

constexpr size_t MB = 1 << 20;

struct Language {
  const char* tag;
  const char* fixture;
};

constexpr Language LANGUAGES[] = {
    {"c", "headers.c"},        {"cs", "Headers.cs"},          {"cpp", "headers.cpp"},
    {"go", "headers.go"},      {"java", "HeaderParser.java"}, {"js", "headers.js"},
    {"kt", "Headers.kt"},      {"php", "headers.php"},        {"py", "headers.py"},
    {"rb", "headers.rb"},      {"rs", "headers.rs"},          {"swift", "Headers.swift"},
    {"tsx", "HeaderList.tsx"}, {"ts", "headers.ts"},          {"zig", "headers.zig"},
};

std::string fenced_megabyte(const Language& language) {
  std::ifstream file(std::string(QUARNEX_SOURCE_DIR) + "/tests/stages/skeleton/fixtures/" + language.fixture);
  std::stringstream code;
  code << file.rdbuf();
  std::string text;
  while (text.size() < MB) text += "Next file:\n```" + std::string(language.tag) + "\n" + code.str() + "```\n\n";
  return text;
}

using Clock = std::chrono::steady_clock;

void BM_Skeleton(benchmark::State& state) {
  const Language& language = LANGUAGES[state.range(0)];
  state.SetLabel(language.tag);
  const std::string text = fenced_megabyte(language);
  double parse_seconds = 0, total_seconds = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::string out = rewrite_fences(text, 0, [](const FencedBlock& b) { return skeletonize_code(b.code, *b.spec); });
    const Clock::time_point end = Clock::now();
    benchmark::DoNotOptimize(out);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    total_seconds += std::chrono::duration<double>(end - start).count();

    const Clock::time_point parse_start = Clock::now();
    rewrite_fences(text, 0, [](const FencedBlock& b) {
      benchmark::DoNotOptimize(SyntaxTree::parse(b.code, *b.spec));
      return std::string();
    });
    parse_seconds += std::chrono::duration<double>(Clock::now() - parse_start).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["parse_share"] = total_seconds > 0 ? parse_seconds / total_seconds : 0;
}
BENCHMARK(BM_Skeleton)->DenseRange(0, std::size(LANGUAGES) - 1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MinifyCode(benchmark::State& state) {
  const Language& language = LANGUAGES[state.range(0)];
  state.SetLabel(language.tag);
  const std::string text = fenced_megabyte(language);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        rewrite_fences(text, 0, [](const FencedBlock& b) { return minify_code(b.code, *b.spec); }));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MinifyCode)->DenseRange(0, std::size(LANGUAGES) - 1)->Unit(benchmark::kMillisecond);

// 1 MB of bytes that are no language at all in one block: the cost of error recovery.
void BM_SkeletonNoise(benchmark::State& state) {
  std::string code;
  uint32_t x = 12345;
  while (code.size() < MB) {
    x = x * 1103515245 + 12345;
    code += static_cast<char>(" {}();=+abcXYZ\n\"'<>#"[(x >> 16) % 21]);
  }
  const std::string text = "```c\n" + code + "```";
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        rewrite_fences(text, 0, [](const FencedBlock& b) { return skeletonize_code(b.code, *b.spec); }));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SkeletonNoise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Throughput of the retrieve stage on a 1 MB document: chunk mode (BM25 ranking and
// representative selection), sentence mode, reorder and MMR, and shapes that could
// make a careless implementation quadratic.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "ir.h"
#include "json/parse.h"
#include "json/value.h"
#include "provider/provider.h"
#include "stages/retrieve/stage.h"

namespace {

using namespace quarnex_core;

// Equals 1,048,576 bytes; the generators below stop only once the text reaches at least this size,
// so each document ends slightly past it.
constexpr size_t MB = 1 << 20;

// Prose from a vocabulary of a few thousand made-up words, in sentences of 8-20 words
// and paragraphs of 2-6 sentences (or one sentence per line).
std::string prose(size_t bytes, bool paragraphs, uint32_t seed) {
  // A fixed seed per benchmark makes every run of that benchmark build the same document and
  // vocabulary.
  std::mt19937 rng(seed);
  std::vector<std::string> vocabulary;
  const char* syllables[] = {"ka", "lo", "mi", "ren", "tor", "sa", "vel", "qui", "dan", "po", "zu", "ber"};
  for (int i = 0; i < 3000; ++i) {
    std::string word;
    // Word i has 2 + i % 3 syllables, so lengths cycle through 2, 3 and 4 syllables; for example,
    // word 5 gets 4 syllables drawn at random from the twelve.
    for (int k = 0; k < 2 + i % 3; ++k) word += syllables[rng() % 12];
    vocabulary.push_back(word);
  }
  std::string text;
  while (text.size() < bytes) {
    const int sentences = paragraphs ? 2 + static_cast<int>(rng() % 5) : 1;
    for (int s = 0; s < sentences; ++s) {
      const int words = 8 + static_cast<int>(rng() % 13);
      for (int w = 0; w < words; ++w) {
        // Taking the smaller of two uniform draws favours low indices, so early vocabulary words
        // recur far more often than late ones and term frequencies are uneven.
        std::string word = vocabulary[std::min<size_t>(rng() % 3000, rng() % 3000)];
        // Every syllable starts with a lowercase ASCII letter, and subtracting 32 turns it into
        // the matching uppercase letter at the start of each sentence.
        if (w == 0) word[0] = static_cast<char>(word[0] - 32);
        text += word + (w + 1 == words ? ". " : " ");
      }
    }
    // Paragraph mode separates paragraphs with a blank line; line mode puts each single sentence
    // on its own line.
    text += paragraphs ? "\n\n" : "\n";
  }
  return text;
}

void run(benchmark::State& state, const std::string& document, const std::string& question,
         stages::retrieve::RetrieveSettings settings) {
  // Escapes newline, quote and backslash so the document can sit inside a JSON string literal; the
  // generated documents contain no other characters that need escaping.
  std::string escaped;
  for (const char c : document) {
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '"' || c == '\\') {
      escaped += '\\';
      escaped += c;
    } else {
      escaped += c;
    }
  }
  // The document is an assistant message and the question is the last user message; the question
  // is inserted unescaped.
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"assistant","content":")" + escaped +
                           R"("},{"role":"user","content":")" + question + R"("}]})";
  ir::Request original;
  original.body = std::move(*json::parse(body));
  const auto stage = stages::retrieve::make_retrieve_stage(settings);
  const auto& adapter = provider::adapter_for(Provider::OpenAi);
  for (auto _ : state) {
    // The copy is made outside the timed region because the stage rewrites the request, so every
    // iteration starts from the untouched original.
    state.PauseTiming();
    ir::Request request = original;
    state.ResumeTiming();
    benchmark::DoNotOptimize(stage->apply(request, adapter).ok());
  }
  // Only the document's bytes are counted, not the JSON around it.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}

// Fields other than these three keep their defaults.
stages::retrieve::RetrieveSettings settings(bool sentence, bool reorder, bool mmr) {
  stages::retrieve::RetrieveSettings s;
  s.sentence = sentence;
  s.reorder = reorder;
  s.mmr = mmr;
  return s;
}

// The question's words are built from the same syllables, so some of them may occur in the
// generated vocabulary.
const std::string QUESTION = "How does the kalo torsa renmi work with velqui dan?";

void BM_ChunkParagraphs(benchmark::State& state) {
  run(state, prose(MB, true, 1), QUESTION, settings(false, false, false));
}
void BM_ChunkLines(benchmark::State& state) {
  run(state, prose(MB, false, 2), QUESTION, settings(false, false, false));
}
void BM_Sentences(benchmark::State& state) { run(state, prose(MB, true, 3), QUESTION, settings(true, false, false)); }
void BM_Reorder(benchmark::State& state) { run(state, prose(MB, true, 4), QUESTION, settings(false, true, false)); }

// One paragraph of one-word sentences: the topic tiler sees ~250k sentences.
void BM_HostileTinySentences(benchmark::State& state) {
  std::string text;
  // There are 97 distinct words and never a newline, so the whole megabyte is one paragraph.
  for (size_t i = 0; text.size() < MB; ++i) text += "Word" + std::to_string(i % 97) + ". ";
  run(state, text, QUESTION, settings(false, false, false));
}

// One megabyte without any separator or sentence end.
void BM_HostileOneLine(benchmark::State& state) {
  run(state, std::string(MB, 'x'), QUESTION, settings(false, false, false));
}

// 2000 paragraphs and a question without words: TextRank at its ceiling.
void BM_TextRankCeiling(benchmark::State& state) {
  std::string text = prose(MB, false, 5);
  std::string paragraphs;
  size_t lines = 0;
  // Copies the first 2000 lines of the line-per-sentence prose, each followed by a blank line so
  // that it becomes its own paragraph.
  for (size_t start = 0; start < text.size() && lines < 2000; ++lines) {
    const size_t end = text.find('\n', start);
    paragraphs += text.substr(start, end - start) + "\n\n";
    start = end + 1;
  }
  // The question "?" has no words to rank against.
  run(state, paragraphs, "?", settings(false, false, false));
}

}  // namespace

BENCHMARK(BM_ChunkParagraphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sentences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reorder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileTinySentences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileOneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRankCeiling)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

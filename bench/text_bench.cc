// Throughput of the shared word lexer (`lex_words`) and of the bare default-rule word
// segmenter, on English prose, source code and mixed-script text (about 256 KiB each),
// with ICU's word break iterator walking the same UTF-8 bytes in the same run as the
// reference. After the usual table, one line per corpus gives the ratio
// lex_words MB/s / ICU MB/s (above 1 means faster than ICU's iterator).
// Also: language identification of a long text, which reads at most 8 KiB.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "text/lex_words.h"
#include "text/stopwords.h"
#include "text/word_break.h"

namespace {

// 256 << 10 is 262,144 bytes.
constexpr size_t kCorpusBytes = 256 << 10;

// Appends whole copies only, so the result is the smallest multiple of the unit's size that
// reaches bytes; for example, a 100-byte unit with bytes = 250 gives 300 bytes.
std::string repeat_to(const std::string& unit, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += unit;
  return out;
}

// The three function-local statics are built on the first call and reused afterwards; index 0
// selects prose, 1 selects code and any other value selects the mixed corpus.
const std::string& corpus(int which) {
  static const std::string prose = repeat_to(
      "The committee met on Tuesday to review the annual budget. After a long discussion, "
      "members agreed that the city's spending on public transport should rise by 4.5% next "
      "year, while maintenance of older buildings would be postponed. \"We can't keep "
      "delaying repairs forever,\" said the chair, who noted that costs had doubled since "
      "2019. The proposal now goes to the full council for a vote in March.\n\n",
      kCorpusBytes);
  static const std::string code = repeat_to(
      "fn parse_header(input: &[u8]) -> Result<Header, ParseError> {\n"
      "    let mut cursor = Cursor::new(input);\n"
      "    let magic = cursor.read_u32::<BigEndian>()?;\n"
      "    if magic != 0x7f454c46 { return Err(ParseError::BadMagic(magic)); }\n"
      "    // version 2.1 added the flags field\n"
      "    let flags = if version >= 2 { cursor.read_u16()? } else { 0 };\n"
      "    Ok(Header { magic, version, flags, entries: vec![] })\n"
      "}\n"
      "def load_config(path='config.toml'):\n"
      "    with open(path) as fh:\n"
      "        return {k.strip(): v for k, v in (l.split('=', 1) for l in fh)}\n",
      kCorpusBytes);
  // Escaped UTF-8 byte sequences interleaved with ASCII, repeated to the corpus size like the
  // other two.
  static const std::string mixed = repeat_to(
      "Report 2024: \xD0\x9F\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB8\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C\xD1\x81"
      "\xD1\x82\xD0\xB2\xD0\xBE \xD0\xBE\xD0\xB1\xD1\x8A\xD1\x8F\xD0\xB2\xD0\xB8\xD0\xBB\xD0\xBE "
      "\xD0\xBE \xD1\x80\xD0\xB5\xD1\x84\xD0\xBE\xD1\x80\xD0\xBC\xD0\xB5. "
      "\xE4\xBB\x8A\xE5\xA4\xA9\xE6\x94\xBF\xE5\xBA\x9C\xE5\xAE\xA3\xE5\xB8\x83\xE4\xBA\x86\xE6\x96"
      "\xB0\xE7\x9A\x84\xE8\xAE\xA1\xE5\x88\x92\xE3\x80\x82 "
      "\xE6\x94\xBF\xE5\xBA\x9C\xE3\x81\xAF\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A\xE3\x82"
      "\x92\xE7\x99\xBA\xE8\xA1\xA8\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82 "
      "\xD8\xA3\xD8\xB9\xD9\x84\xD9\x86\xD8\xAA \xD8\xA7\xD9\x84\xD8\xAD\xD9\x83\xD9\x88\xD9\x85\xD8"
      "\xA9 \xD8\xA7\xD9\x84\xD9\x8A\xD9\x88\xD9\x85. "
      "Stra\xC3\x9F"
      "e und Caf\xC3\xA9 \xF0\x9F\x91\x8D\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA "
      "\xE0\xA4\xB8\xE0\xA4\xB0\xE0\xA4\x95\xE0\xA4\xBE\xE0\xA4\xB0 \xE0\xA4\xA8\xE0\xA5\x87 "
      "\xCE\x9F\xCE\xA3 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82.\n",
      kCorpusBytes);
  switch (which) {
    case 0:
      return prose;
    case 1:
      return code;
    default:
      return mixed;
  }
}

// Labels follow the same index mapping as corpus, so each table row names its corpus.
const char* corpus_name(int which) { return which == 0 ? "prose" : which == 1 ? "code" : "mixed"; }

void BM_LexWords(benchmark::State& state) {
  const std::string& text = corpus(static_cast<int>(state.range(0)));
  state.SetLabel(corpus_name(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto words = quarnex_core::text::lex_words(text);
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_WordSegmenter(benchmark::State& state) {
  const std::string& text = corpus(static_cast<int>(state.range(0)));
  state.SetLabel(corpus_name(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // The segmenter is constructed inside the loop, so its setup is part of the timed cost; the
    // count keeps the walk from being optimised away.
    quarnex_core::text::WordSegmenter segmenter(text);
    size_t count = 0;
    while (segmenter.next()) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_IcuWordIterator(benchmark::State& state) {
  const std::string& text = corpus(static_cast<int>(state.range(0)));
  state.SetLabel(corpus_name(static_cast<int>(state.range(0))));
  UErrorCode status = U_ZERO_ERROR;
  // Uses the root locale; the unique_ptr owns the iterator, and a failed creation skips the
  // benchmark before any timing.
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) {
    state.SkipWithError("ICU word iterator unavailable");
    return;
  }
  for (auto _ : state) {
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(&ut, status);
    size_t count = 0;
    // Counts the boundaries up to DONE; this count need not match the segmenter's, because only
    // the timings are compared.
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) ++count;
    utext_close(&ut);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_StopwordSetOfLongText(benchmark::State& state) {
  // The prose corpus already exceeds 8 KiB, so the 8 KiB argument yields one copy of it, while the
  // 4 MiB argument yields at most 16 copies.
  const std::string text = repeat_to(corpus(0), static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The function returns a reference, so its address is what is kept alive.
    const auto& set = quarnex_core::text::stopword_set(text);
    benchmark::DoNotOptimize(&set);
  }
}

// DenseRange(0, 2) gives the names ending in "/0" to "/2" that print_ratios looks up.
BENCHMARK(BM_LexWords)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordSegmenter)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IcuWordIterator)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StopwordSetOfLongText)->Arg(8 << 10)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);

// Prints the table as usual and remembers each run's bytes per second by name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The table is printed first, then each run's bytes_per_second counter is stored under its full
  // name, such as "BM_LexWords/1"; a later run with the same name overwrites the earlier value.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
  }
  void print_ratios() const {
    for (int k = 0; k < 3; ++k) {
      const std::string suffix = "/" + std::to_string(k);
      const auto lex = rates_.find("BM_LexWords" + suffix);
      const auto seg = rates_.find("BM_WordSegmenter" + suffix);
      const auto icu = rates_.find("BM_IcuWordIterator" + suffix);
      // A corpus is skipped when any of its three runs is missing, for example when a benchmark
      // filter excluded it, or when ICU's rate is not positive, which rules out a division by
      // zero.
      if (lex == rates_.end() || seg == rates_.end() || icu == rates_.end() || icu->second <= 0) continue;
      // Dividing by 1e6 gives decimal megabytes per second; both ratios use ICU's rate as the
      // denominator.
      std::printf(
          "%-6s lex_words %7.1f MB/s, segmenter %7.1f MB/s, ICU iterator %7.1f MB/s: "
          "lex_words/ICU = %.2f, segmenter/ICU = %.2f\n",
          corpus_name(k), lex->second / 1e6, seg->second / 1e6, icu->second / 1e6, lex->second / icu->second,
          seg->second / icu->second);
    }
  }

 private:
  // Keyed by benchmark name and filled only through ReportRuns.
  std::map<std::string, double> rates_;
};

}  // namespace

// A hand-written main is used in place of BENCHMARK_MAIN so the custom reporter can be installed
// and the ratio lines printed.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Runs only after every benchmark has finished, when all stored rates are available.
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}

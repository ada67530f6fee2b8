// Token counting throughput of each encoding, and the reference tokenizer's (npm
// tiktoken pinned in deps/npm, under Node.js) measured in the same run on the same texts:
//   - "mixed": the test corpus (prose in many scripts, code, JSON, logs, emoji,
//     special tokens, white space; without its long single pieces) repeated to 4 MB;
//   - pathological single pieces of 16 KiB (a Base64 blob, one letter repeated, a
//     space run), where the reference's merge is quadratic; and of 1 MiB, for our
//     counter alone (the reference takes minutes on them).
// Both sides are timed in CPU time, so that other work on a shared machine does not
// skew the ratio. Counters: "speedup" is our throughput over the reference's (shown
// with a "/s" suffix by the framework); the context lists each encoding's first-use
// time (building it from the embedded tables, wall time) and memory.
//
//   tokenizer_bench [--reference_seconds=N] [benchmark flags]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tokenizer/encoding.h"

namespace {

using quarnex_core::tokenizer::ALL_ENCODINGS;
using quarnex_core::tokenizer::Encoding;
using quarnex_core::tokenizer::encoding_name;
using quarnex_core::tokenizer::EncodingId;
using quarnex_core::tokenizer::get_encoding;

namespace fs = std::filesystem;

struct Input {
  std::string name;
  std::string text;
  bool with_reference;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string mixed_corpus() {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(fs::path(QUARNEX_SOURCE_DIR) / "tests/tokenizer/corpus")) {
    // Long single pieces are measured on their own below; the random mix is a test of
    // odd character sequences, not text.
    std::string name = entry.path().filename().string();
    if (name == "base64_blob.txt" || name == "long_runs.txt" || name == "random_mix.txt") continue;
    files.push_back(read_file(entry.path()));
  }
  std::string text;
  for (size_t round = 0; text.size() < (4u << 20); ++round) {
    for (size_t i = 0; i < files.size(); ++i) {
      text += files[(i + round) % files.size()];
      text += "\n-- section " + std::to_string(round) + "." + std::to_string(i) + " --\n";
    }
  }
  return text;
}

std::string base64_blob(size_t n) {
  std::mt19937 rng(7);
  const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += digits[rng() % 64];
  return s;
}

std::vector<Input> make_inputs() {
  std::vector<Input> inputs;
  inputs.push_back({"mixed", mixed_corpus(), true});
  for (size_t size : {size_t{16} << 10, size_t{1} << 20}) {
    bool ref = size <= (16u << 10);
    std::string tag = ref ? "16k" : "1m";
    inputs.push_back({"base64_" + tag, base64_blob(size), ref});
    inputs.push_back({"letter_run_" + tag, std::string(size, 'a'), ref});
    inputs.push_back({"space_run_" + tag, std::string(size, ' ') + "x", ref});
  }
  return inputs;
}

// (input name, encoding name) -> reference bytes per second.
std::map<std::pair<std::string, std::string>, double> measure_reference(const std::vector<Input>& inputs,
                                                                        double seconds) {
  std::map<std::pair<std::string, std::string>, double> out;
  fs::path dir = fs::temp_directory_path() / ("quarnex_tokenizer_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string command = std::string(QUARNEX_NODE) + " " + QUARNEX_SOURCE_DIR + "/bench/tokenizer_reference.mjs " +
                        QUARNEX_NPM_DIR + " " + std::to_string(seconds);
  for (const Input& input : inputs) {
    if (!input.with_reference) continue;
    fs::path file = dir / input.name;
    std::ofstream(file, std::ios::binary) << input.text;
    command += " " + file.string();
  }
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[4096];
    while (fgets(line, sizeof line, pipe) != nullptr) {
      std::istringstream fields(line);
      std::string file, encoding;
      double bytes_per_second = 0;
      if (fields >> file >> encoding >> bytes_per_second) {
        out[{fs::path(file).filename().string(), encoding}] = bytes_per_second;
      }
    }
    if (pclose(pipe) != 0) std::fprintf(stderr, "tokenizer_bench: the reference run failed\n");
  }
  fs::remove_all(dir);
  return out;
}

void record_first_use() {
  for (EncodingId id : ALL_ENCODINGS) {
    auto start = std::chrono::steady_clock::now();
    const Encoding& encoding = get_encoding(id);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char value[96];
    std::snprintf(value, sizeof value, "first use %.1f ms, %.1f MB", ms, encoding.memory_bytes() / 1e6);
    benchmark::AddCustomContext("encoding " + std::string(encoding_name(id)), value);
  }
}

}  // namespace

int main(int argc, char** argv) {
  double reference_seconds = 1.0;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.starts_with("--reference_seconds=")) {
      reference_seconds = std::stod(arg.substr(20));
    } else {
      args.push_back(argv[i]);
    }
  }
  int arg_count = static_cast<int>(args.size());
  benchmark::Initialize(&arg_count, args.data());

  record_first_use();  // before anything else touches the encodings
  static const std::vector<Input> inputs = make_inputs();
  static const auto reference = measure_reference(inputs, reference_seconds);

  for (const Input& input : inputs) {
    for (EncodingId id : ALL_ENCODINGS) {
      std::string enc(encoding_name(id));
      auto it = reference.find({input.name, enc});
      double ref_bps = it == reference.end() ? 0 : it->second;
      benchmark::RegisterBenchmark(("count/" + enc + "/" + input.name).c_str(), [&input, id,
                                                                                 ref_bps](benchmark::State& state) {
        const Encoding& encoding = get_encoding(id);
        uint64_t tokens = 0;
        for (auto _ : state) {
          tokens = encoding.count(input.text);
          benchmark::DoNotOptimize(tokens);
        }
        double bytes = static_cast<double>(input.text.size());
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
        state.counters["tokens"] = static_cast<double>(tokens);
        if (ref_bps > 0) {
          state.counters["ref_MB/s"] = ref_bps / 1e6;
          state.counters["speedup"] =
              benchmark::Counter(state.iterations() * bytes / ref_bps, benchmark::Counter::kIsRate);
        }
      })->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

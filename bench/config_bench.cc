// Cost of resolving the configuration of a call without a preset, which reads the
// environment and the configuration file on every call, by the file's content.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "config/dense_config.h"
#include "config/resolve.h"

namespace {

// Writes content to a fresh temporary file, points QUARNEX_CONFIG at it and unsets QUARNEX_PRESET,
// so each timed resolve reads that file; the file is deleted after the loop.
void resolve_with_file(benchmark::State& state, const std::string& content) {
  char path[] = "/tmp/quarnex-config-bench-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) {
    // Returning right after the skip keeps the timed loop from running without a file.
    state.SkipWithError("mkstemp failed");
    return;
  }
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before timing starts.
  std::ofstream(path) << content;
  ::setenv("QUARNEX_CONFIG", path, 1);
  ::unsetenv("QUARNEX_PRESET");
  for (auto _ : state) {
    quarnex_core::config::DenseConfig config = quarnex_core::config::resolve_dense_config();
    benchmark::DoNotOptimize(config);
  }
  std::remove(path);
}

// Baseline: a configured path that does not exist, with no preset variable set.
void BM_ResolveNoFile(benchmark::State& state) {
  ::setenv("QUARNEX_CONFIG", "/nonexistent/quarnex/config.toml", 1);
  ::unsetenv("QUARNEX_PRESET");
  for (auto _ : state) benchmark::DoNotOptimize(quarnex_core::config::resolve_dense_config());
}
BENCHMARK(BM_ResolveNoFile);

void BM_ResolvePresetKey(benchmark::State& state) { resolve_with_file(state, "preset = \"agent\"\n"); }
BENCHMARK(BM_ResolvePresetKey);

void BM_ResolveTypicalFile(benchmark::State& state) {
  // Several top-level keys plus the [sub] and [compact] tables, for a fuller parse than the
  // one-line preset file.
  resolve_with_file(state,
                    "toolout = true\nretrieve = true\nretrieve_keep_ratio = 0.4\n"
                    "toolout_passthrough = [\"git status*\", \"ls\"]\ncapture_dir = \"/tmp/cap\"\n"
                    "[sub]\nmode = \"fallback\"\nchain = [\"codex\"]\n[compact]\nmodels = []\n");
}
BENCHMARK(BM_ResolveTypicalFile);

}  // namespace

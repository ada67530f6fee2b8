// Peak resident memory of one compress call on hostile shapes, reported per MB of
// request body: 10 MB of line feeds in one string, and a tool output holding a JSON
// array of many small objects. Each measurement runs in a child process of its own
// (fork), which resets its peak-RSS mark (/proc/self/clear_refs) once the body is
// built, so the figure is what the call itself added on top of its input.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "compress.h"
#include "config/dense_config.h"
#include "json/print.h"
#include "json/value.h"

namespace {

using namespace quarnex_core;

std::string tool_body(const std::string& output) {
  return R"({"model":"gpt-4o","messages":[{"role":"user","content":"Which records are inactive?"},)"
         R"({"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function",)"
         R"("function":{"name":"query","arguments":"{\"command\":\"dump\"}"}}]},)"
         R"({"role":"tool","tool_call_id":"c1","content":)" +
         json::to_compact(json::Value(output)) + "}]}";
}

std::string line_feeds(size_t bytes) { return std::string(bytes, '\n'); }

std::string object_array(size_t objects) {
  std::string out = "[";
  for (size_t i = 0; i < objects; ++i) {
    if (i > 0) out += ",";
    out += R"({"id":)" + std::to_string(i) + R"(,"name":"item )" + std::to_string(i) + R"(","active":)" +
           (i % 7 == 0 ? "false" : "true") + R"(,"score":)" + std::to_string(i % 1000) + ".5}";
  }
  return out + "]";
}

// kB from a "Key:   123 kB" line of /proc/self/status.
uint64_t status_kb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoull(line.substr(prefix.size()));
  }
  return 0;
}

struct Measure {
  double peak_mb = 0;  // peak RSS added by the call
  double seconds = 0;
};

// Runs one call in a child process and returns what it measured.
Measure measure_in_child(const std::string& (*make_body)(int64_t), int64_t arg, const char* preset) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string& body = make_body(arg);
    const config::DenseConfig config = *config::DenseConfig::preset(preset);
    std::ofstream("/proc/self/clear_refs") << "5";  // reset the peak mark to the current RSS
    const uint64_t base = status_kb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, config);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Measure m{static_cast<double>(status_kb("VmHWM") - base) / 1024.0, seconds};
    if (!out) m.peak_mb = -1;
    (void)!write(fds[1], &m, sizeof m);
    _exit(0);
  }
  close(fds[1]);
  Measure m;
  if (read(fds[0], &m, sizeof m) != sizeof m) m.peak_mb = -2;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return m;
}

const std::string& newline_body(int64_t mb) {
  static std::string body;
  body = tool_body(line_feeds(static_cast<size_t>(mb) << 20));
  return body;
}

const std::string& array_body(int64_t objects) {
  static std::string body;
  body = tool_body(object_array(static_cast<size_t>(objects)));
  return body;
}

void run(benchmark::State& state, const std::string& (*make_body)(int64_t), const char* preset) {
  const double body_mb = static_cast<double>(make_body(state.range(0)).size()) / (1 << 20);
  Measure m;
  for (auto _ : state) {
    m = measure_in_child(make_body, state.range(0), preset);
    state.SetIterationTime(m.seconds);
  }
  state.counters["body_MB"] = body_mb;
  state.counters["peak_MB"] = m.peak_mb;
  state.counters["peak_per_body_MB"] = m.peak_mb / body_mb;
  state.counters["limit_MB"] = 10 * body_mb + 64;  // the bound aimed at: 10 x body + 64 MB
  state.SetLabel(preset);
}

void BM_PeakLineFeeds(benchmark::State& state) { run(state, newline_body, "agent"); }
void BM_PeakLineFeedsAggressive(benchmark::State& state) { run(state, newline_body, "aggressive"); }
void BM_PeakObjectArray(benchmark::State& state) { run(state, array_body, "agent"); }
void BM_PeakObjectArrayAggressive(benchmark::State& state) { run(state, array_body, "aggressive"); }

BENCHMARK(BM_PeakLineFeeds)->Arg(1)->Arg(10)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakLineFeedsAggressive)->Arg(10)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakObjectArray)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakObjectArrayAggressive)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

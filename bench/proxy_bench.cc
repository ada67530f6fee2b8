// The proxy's cost on loopback, against the mock upstream of the tests, each figure
// beside the same call made directly to the mock in the same run:
//   - round trip of a request with compression off (a forward route), 10 KB and 1 MB
//     bodies, with p50 and p99 over the iterations as counters;
//   - time to the first streamed byte;
//   - 64 clients streaming for QUARNEX_BENCH_SECONDS (default 10; the reference run
//     uses 60): requests per second, requests lost, and the process's resident memory
//     at the start, after the first tenth of the run, at the end and its peak (the
//     process holds the mock and the clients too, so the change after warm-up is
//     what says something about the proxy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "proxy_harness.h"

namespace {

using namespace proxy_test;
using quarnex_core::Provider;
using Clock = std::chrono::steady_clock;

// One mock and, when `proxied`, a proxy in front of it with compression off.
struct Setup {
  explicit Setup(MockUpstream::Handler handler) : upstream(std::move(handler), false, /*keep_requests=*/false) {
    quarnex_proxy::ProxyConfig config = test_proxy_config();
    config.upstream_timeout = std::chrono::seconds(30);
    config.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
    config.exclude_providers = {Provider::OpenAi};
    proxy = std::make_unique<RunningProxy>(config);
  }
  uint16_t port(bool proxied) const { return proxied ? proxy->port() : upstream.port(); }

  MockUpstream upstream;
  std::unique_ptr<RunningProxy> proxy;
};

void report_percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_RoundTrip(benchmark::State& state, bool proxied) {
  const size_t size = static_cast<size_t>(state.range(0));
  Setup setup([](UpstreamExchange& x) { x.write(json_response(200, R"({"ok":true})")); });
  const std::string body = "{\"input\":\"" + std::string(size, 'a') + "\"}";
  const std::string request = post_request("/v1/chat/completions", body);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    ClientResponse r = http_exchange(setup.port(proxied), request);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (r.status != 200) state.SkipWithError("request failed");
  }
  report_percentiles(state, micros);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK_CAPTURE(BM_RoundTrip, direct, false)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RoundTrip, proxied, true)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_TimeToFirstByte(benchmark::State& state, bool proxied) {
  Setup setup([](UpstreamExchange& x) {
    x.write(sse_head() + chunk("data: {\"n\":1}\n\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    x.write(chunk("data: [DONE]\n\n") + std::string(LAST_CHUNK));
  });
  const std::string request = post_request("/v1/chat/completions", R"({"stream":true})");
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    double first = -1;
    ClientResponse r = http_exchange(setup.port(proxied), request, [&](std::string_view) {
      if (first < 0) first = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    });
    if (!r.complete || first < 0) state.SkipWithError("stream failed");
    micros.push_back(first);
  }
  report_percentiles(state, micros);
}
BENCHMARK_CAPTURE(BM_TimeToFirstByte, direct, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TimeToFirstByte, proxied, true)->Unit(benchmark::kMicrosecond);

double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void BM_ConcurrentStreams(benchmark::State& state) {
  constexpr int CLIENTS = 64;
  const char* env = std::getenv("QUARNEX_BENCH_SECONDS");
  const int seconds = env != nullptr ? std::max(1, std::atoi(env)) : 10;
  Setup setup([](UpstreamExchange& x) {
    x.write(sse_head());
    for (int i = 0; i < 5; ++i) {
      if (!x.write(chunk("data: {\"choices\":[{\"delta\":{\"content\":\"token\"}}]}\n\n"))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    x.write(chunk("data: [DONE]\n\n") + std::string(LAST_CHUNK));
  });
  const std::string request = post_request("/v1/chat/completions", R"({"model":"gpt-4o","stream":true})");
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> done{0}, lost{0};
    const double start_mib = resident_mib();
    double peak_mib = start_mib;
    double warm_mib = 0;  // after the first tenth of the run, once every thread exists
    std::vector<std::thread> clients;
    const auto start = Clock::now();
    for (int i = 0; i < CLIENTS; ++i) {
      clients.emplace_back([&] {
        while (!stop) {
          ClientResponse r = http_exchange(setup.proxy->port(), request);
          (r.complete && r.status == 200 && r.body.size() > 100 ? done : lost)++;
        }
      });
    }
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      peak_mib = std::max(peak_mib, resident_mib());
      if (warm_mib == 0 && Clock::now() - start >= std::chrono::milliseconds(seconds * 100)) warm_mib = resident_mib();
    }
    stop = true;
    for (std::thread& t : clients) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["requests_per_s"] = static_cast<double>(done) / elapsed;
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["rss_start_mib"] = start_mib;
    state.counters["rss_warm_mib"] = warm_mib;
    state.counters["rss_end_mib"] = resident_mib();
    state.counters["rss_peak_mib"] = peak_mib;
  }
}
BENCHMARK(BM_ConcurrentStreams)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

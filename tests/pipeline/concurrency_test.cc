// Many calls at once on shared inputs give exactly the single-threaded results: the
// process-wide tables (encodings, patterns, stop words, adapters) are built once
// under concurrent first use and only read afterwards.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "compress.h"

namespace quarnex_core {
namespace {

// Three bodies in different request shapes. The log cycles worker ids 0 to 2 over 60 lines, and
// its line breaks are the JSON escape backslash-n, so the string stays valid inside the body.
std::vector<std::string> bodies() {
  std::string log;
  for (int i = 0; i < 60; ++i) log += "2026-12-12 INFO worker " + std::to_string(i % 3) + " processed batch ok\\n";
  return {
      R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief."},{"role":"user","content":"Summarise this log."},{"role":"tool","tool_call_id":"t","content":")" +
          log + R"("}]})",
      R"({"model":"claude-sonnet-4-5","system":"You help.","max_tokens":100,"messages":[{"role":"user","content":"Was ist die Hauptstadt von Frankreich? Bitte antworte kurz."}]})",
      R"({"contents":[{"role":"user","parts":[{"text":"List the planets. List the planets. List the planets."}]}]})",
  };
}

// 3 bodies times 5 presets make 15 jobs. The expected results are all computed on one thread
// before any worker starts.
TEST(Concurrency, ParallelCallsMatchSequentialResults) {
  const std::vector<std::string> inputs = bodies();
  const char* presets[] = {"aggressive", "safe", "agent", "rag", "code"};
  std::vector<std::pair<std::string, config::DenseConfig>> jobs;
  for (const std::string& body : inputs) {
    for (const char* name : presets) jobs.emplace_back(body, *config::DenseConfig::preset(name));
  }
  std::vector<Result<CompressOutput>> expected;
  for (const auto& [body, cfg] : jobs) expected.push_back(compress_with_config(body, std::nullopt, cfg));

  constexpr int kThreads = 4;
  constexpr int kRounds = 3;
  // Each thread counts into its own slot, so no counter is shared between threads.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (size_t j = 0; j < jobs.size(); ++j) {
          // Thread t starts at job t, so the threads run the same jobs at the same moments in
          // different combinations.
          size_t k = (j + t) % jobs.size();  // threads walk the jobs in different orders
          auto got = compress_with_config(jobs[k].first, std::nullopt, jobs[k].second);
          // Results match when both succeed with equal output, or both fail with the same full
          // error text.
          bool same = got.ok() == expected[k].ok() &&
                      (got.ok() ? *got == *expected[k] : got.error().full() == expected[k].error().full());
          if (!same) ++mismatches[t];
        }
      }
    });
  }
  // Joining before reading mismatches makes every thread's count final.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  // Guards against a pass in which every run fails in the same way.
  for (const auto& e : expected) EXPECT_TRUE(e.ok());
}

}  // namespace
}  // namespace quarnex_core

// The proxy's memory end to end: a long agent conversation replayed through a real
// proxy keeps every earlier part of its body byte for byte (prompt caches keep
// hitting); a new tool output is stored for recall and pointed to by the hint; every
// request leaves a savings row; and a database that fails never fails a request.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "content_digest.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "proxy_harness.h"
#include "temp_dir.h"

namespace proxy_test {
namespace {

using quarnex_core::Provider;

constexpr std::string_view OK_BODY = R"({"id":"r","object":"chat.completion"})";

// A tool output of another shape every turn: a build log whose lines repeat in shape.
std::string tool_log(size_t turn) {
  static constexpr const char* STEPS[] = {"compile", "link",  "test",    "lint",    "format", "package",
                                          "deploy",  "fetch", "resolve", "archive", "verify", "index"};
  const std::string step = STEPS[turn % std::size(STEPS)];
  std::string out;
  for (size_t i = 0; i < 120; ++i) {
    out += "[" + std::to_string(turn) + "] 2024-01-01 12:00:" + std::to_string(10 + i % 50) + " INFO " + step +
           " unit=src/" + step + "_" + std::to_string(i) + ".cc status=ok time=" + std::to_string(i % 7) + "ms\\n";
  }
  return out + "[" + std::to_string(turn) + "] ERROR link failed: undefined symbol foo_" + std::to_string(turn);
}

// The body an agent sends before turn `turns`: the whole history with the original
// tool outputs, compact JSON, tools after the messages.
std::string openai_agent_body(size_t turns) {
  std::string messages = R"({"role":"system","content":"You are a coding agent. Use the tools to fix the build."},)"
                         R"({"role":"user","content":"The build fails. Find out why and fix it."})";
  for (size_t t = 0; t < turns; ++t) {
    const std::string id = "call_" + std::to_string(t);
    messages += R"(,{"role":"assistant","content":null,"tool_calls":[{"id":")" + id +
                R"(","type":"function","function":{"name":"run","arguments":"{\"cmd\":\"make\"}"}}]})";
    messages += R"(,{"role":"tool","tool_call_id":")" + id + R"(","content":")" + tool_log(t) + R"("})";
  }
  return R"({"model":"gpt-4o","messages":[)" + messages +
         R"(],"tools":[{"type":"function","function":{"name":"run","description":"Run a shell command.",)"
         R"("parameters":{"type":"object","properties":{"cmd":{"type":"string"}}}}}]})";
}

// The same for Anthropic, with the cache marker on the newest tool result only (the
// client moves it forward every turn, as agents do).
std::string anthropic_agent_body(size_t turns) {
  std::string messages = R"({"role":"user","content":"The build fails. Find out why and fix it."})";
  for (size_t t = 0; t < turns; ++t) {
    const std::string id = "t" + std::to_string(t);
    messages += R"(,{"role":"assistant","content":[{"type":"tool_use","id":")" + id +
                R"(","name":"run","input":{"cmd":"make"}}]})";
    messages += R"(,{"role":"user","content":[{"type":"tool_result","tool_use_id":")" + id + R"(","content":")" +
                tool_log(t) + (t + 1 == turns ? R"(","cache_control":{"type":"ephemeral"}}]})" : R"("}]})");
  }
  return R"({"model":"claude-sonnet-4-5","max_tokens":1024,"system":"You are a coding agent.","messages":[)" +
         messages + "]}";
}

// `value` without its "cache_control" members, at any depth.
quarnex_core::json::Value without_cache_markers(quarnex_core::json::Value value) {
  if (value.is_object()) {
    value.as_object().erase("cache_control");
    for (auto& member : value.as_object().members()) member.value = without_cache_markers(std::move(member.value));
  } else if (value.is_array()) {
    for (auto& item : value.as_array()) item = without_cache_markers(std::move(item));
  }
  return value;
}

quarnex_proxy::ProxyConfig pointed_at(const MockUpstream& upstream) {
  quarnex_proxy::ProxyConfig c = test_proxy_config();
  c.upstream(Provider::OpenAi) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  c.upstream(Provider::Anthropic) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  return c;
}

// Each request of a replayed conversation must repeat what the one before sent: the
// same bytes before the message list and the same bytes for every earlier message (the
// cache marker, which the client itself moves, aside). With first-arrival recall, new
// tool outputs behind the cache marker go out compressed with their recall hint.
TEST(ProxyMemory, AReplayedAgentConversationKeepsEveryEarlierByte) {
  struct Case {
    const char* name;
    const char* target;
    std::string (*body)(size_t turns);
    bool recall;
  };
  const Case cases[] = {
      {"openai chat", "/v1/chat/completions", openai_agent_body, false},
      {"anthropic messages with a moving cache marker", "/v1/messages", anthropic_agent_body, false},
      {"the same with first-arrival recall", "/v1/messages", anthropic_agent_body, true},
  };
  constexpr size_t TURNS = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MockUpstream upstream{[](UpstreamExchange& x) { x.write(json_response(200, OK_BODY)); }};
    quarnex_proxy::CompressionSettings settings = test_compression();
    settings.pins = std::make_shared<quarnex_proxy::OutputPins>(10'000, size_t{16} << 20);
    TempDir dir;
    if (c.recall) {
      settings.store = quarnex_proxy::ProxyStore::open(dir.path / "q.db", true, {});
      ASSERT_NE(settings.store, nullptr);
      settings.first_arrival_recall = true;
    }
    RunningProxy proxy(pointed_at(upstream), settings);

    size_t original_bytes = 0;
    for (size_t turn = 1; turn <= TURNS; ++turn) {
      const std::string body = c.body(turn);
      original_bytes += body.size();
      ClientResponse r = http_exchange(proxy.port(), post_request(c.target, body, {"anthropic-version: 2023-06-01"}));
      ASSERT_EQ(r.status, 200u) << turn << " " << r.error;
    }
    const std::vector<ReceivedRequest> sent = upstream.received();
    ASSERT_EQ(sent.size(), TURNS);
    size_t sent_bytes = 0;
    for (size_t k = 0; k < TURNS; ++k) {
      sent_bytes += sent[k].body.size();
      auto doc = quarnex_core::json::parse(sent[k].body);
      ASSERT_TRUE(doc.ok()) << k;
      if (k == 0) continue;
      const std::string& before = sent[k - 1].body;
      const size_t list = before.find(R"("messages":[)");
      ASSERT_NE(list, std::string::npos);
      EXPECT_EQ(sent[k].body.substr(0, list), before.substr(0, list)) << "request " << k + 1;
      auto earlier = quarnex_core::json::parse(before);
      const quarnex_core::json::Array& was = earlier->get("messages")->as_array();
      const quarnex_core::json::Array& now = doc->get("messages")->as_array();
      ASSERT_GT(now.size(), was.size());
      for (size_t i = 0; i < was.size(); ++i) {
        EXPECT_EQ(quarnex_core::json::to_compact(without_cache_markers(now[i])),
                  quarnex_core::json::to_compact(without_cache_markers(was[i])))
            << "request " << k + 1 << ", message " << i;
      }
    }
    // Compressed where the engine may compress: everywhere without a cache marker, and
    // behind it only what can be recalled.
    if (c.recall || std::string_view(c.target) != "/v1/messages") {
      EXPECT_LT(sent_bytes, original_bytes * 3 / 4);
    }
  }
}

TEST(ProxyMemory, ANewToolOutputIsStoredForRecallAndNamedInTheHint) {
  TempDir dir;
  MockUpstream upstream{[](UpstreamExchange& x) { x.write(json_response(200, OK_BODY)); }};
  quarnex_proxy::CompressionSettings settings = test_compression();
  std::vector<std::string> warnings;
  settings.store =
      quarnex_proxy::ProxyStore::open(dir.path / "q.db", true, [&](const std::string& w) { warnings.push_back(w); });
  ASSERT_NE(settings.store, nullptr);
  settings.first_arrival_recall = true;
  RunningProxy proxy(pointed_at(upstream), settings);

  const std::string output = tool_log(0);
  const std::string body =
      R"({"model":"claude-sonnet-4-5","max_tokens":256,"messages":[{"role":"user","content":"Fix the build."},)"
      R"({"role":"assistant","content":[{"type":"tool_use","id":"t1","name":"run","input":{"cmd":"make"}}]},)"
      R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":")" +
      output + R"(","cache_control":{"type":"ephemeral"}}]}]})";
  ClientResponse r = http_exchange(proxy.port(), post_request("/v1/messages", body, {"anthropic-version: 2023-06-01"}));
  ASSERT_EQ(r.status, 200u);
  const std::vector<ReceivedRequest> sent = upstream.received();
  ASSERT_EQ(sent.size(), 1u);

  auto original = quarnex_core::json::parse(body);
  ASSERT_TRUE(original.ok());
  const std::string full = *quarnex_core::json::resolve(*original, "/messages/2/content/0/content")->string_if();
  const std::string key = quarnex_proxy::recall_key_of(full);
  EXPECT_NE(sent[0].body.find("[quarnex: full output: quarnex recall " + key + "; if unavailable, re-run the tool]"),
            std::string::npos)
      << sent[0].body.substr(0, 2000);
  EXPECT_LT(sent[0].body.size(), body.size());
  std::string stored;
  EXPECT_EQ(settings.store->get_recall(key, 3600, quarnex_proxy::unix_now_ms(), stored),
            quarnex_proxy::RecallLookup::Found);
  EXPECT_EQ(stored, full);
  EXPECT_TRUE(warnings.empty());
}

TEST(ProxyMemory, EveryRequestLeavesOneSavingsRow) {
  TempDir dir;
  MockUpstream upstream{[](UpstreamExchange& x) { x.write(json_response(200, OK_BODY)); }};
  quarnex_proxy::CompressionSettings settings = test_compression();
  settings.store = quarnex_proxy::ProxyStore::open(dir.path / "q.db", true, {});
  ASSERT_NE(settings.store, nullptr);
  RunningProxy proxy(pointed_at(upstream), settings);
  ASSERT_EQ(http_exchange(proxy.port(), post_request("/v1/chat/completions", openai_chat_body(false))).status, 200u);
  ASSERT_EQ(http_exchange(proxy.port(), get_request("/v1/models")).status, 200u);
  // Rows are written on a worker after the response; wait for both.
  std::vector<quarnex_proxy::SavingsRow> rows;
  for (int i = 0; i < 2000 && rows.size() < 2; ++i) {
    rows = settings.store->recent(10);
    if (rows.size() < 2) std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(rows.size(), 2u);
  // Each row is written by a worker, so the two may land in either order.
  const bool chat_first = rows[0].route == "openai.chat";
  const quarnex_proxy::SavingsRow& chat = rows[chat_first ? 0 : 1];
  const quarnex_proxy::SavingsRow& forward = rows[chat_first ? 1 : 0];
  EXPECT_EQ(chat.provider, "openai");
  EXPECT_EQ(chat.route, "openai.chat");
  EXPECT_EQ(chat.model, "gpt-4o");
  EXPECT_EQ(chat.status, 200u);
  EXPECT_GT(chat.tokens_before, chat.tokens_after);
  uint64_t stage_total = 0;
  for (const auto& [name, saved] : chat.stage_savings) stage_total += saved;
  EXPECT_GT(stage_total, 0u);
  EXPECT_EQ(forward.route, "forward");
  EXPECT_EQ(forward.status, 200u);
  EXPECT_EQ(forward.tokens_before, forward.tokens_after);
}

TEST(ProxyMemory, AFailingDatabaseNeverFailsARequest) {
  TempDir dir;
  MockUpstream upstream{[](UpstreamExchange& x) { x.write(json_response(200, OK_BODY)); }};
  quarnex_proxy::CompressionSettings settings = test_compression();
  std::vector<std::string> warnings;
  std::mutex mutex;
  settings.store = quarnex_proxy::ProxyStore::open(dir.path / "q.db", true, [&](const std::string& w) {
    std::lock_guard lock(mutex);
    warnings.push_back(w);
  });
  ASSERT_NE(settings.store, nullptr);
  settings.first_arrival_recall = true;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path / "q.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    RunningProxy proxy(pointed_at(upstream), settings);
    for (size_t turn = 1; turn <= 3; ++turn) {
      EXPECT_EQ(http_exchange(proxy.port(), post_request("/v1/chat/completions", openai_agent_body(turn))).status,
                200u);
    }
    proxy.wait_for_log_line(2);
    proxy.shutdown();
    ASSERT_TRUE(proxy.wait_stopped(10s));
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(upstream.received().size(), 3u);
  std::lock_guard lock(mutex);
  ASSERT_EQ(warnings.size(), 1u);  // one per kind, however many writes failed
  EXPECT_NE(warnings[0].find("locked"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace proxy_test

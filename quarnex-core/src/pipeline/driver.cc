// The driver runs the stages in order over one request. For each stage it takes a deep
// snapshot of the request, applies the stage, decides by value equality whether the
// document changed, recounts only what may have changed (content strings through the
// per-call token cache, `tools` only when it differs), and restores the snapshot when
// the token gate or the quality gate rejects the result. Before a stage that may
// discard content it finds the passages that answer the question, and afterwards puts
// back those the stage lost (or undoes the stage when its texts moved).
#include "pipeline/driver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "answer_guard.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "pipeline/counting.h"
#include "provider/content_view.h"
#include "provider/detect.h"
#include "provider/request_shape.h"
#include "quality_gate.h"
#include "stages/tools/lex_words.h"
#include "tokenizer/token_counter.h"

namespace quarnex_core::pipeline {
namespace {

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Texts of the content pointers whose values are strings, in document order.
std::vector<const std::string*> content_strings(const ir::Request& request, const provider::Provider& adapter) {
  const provider::ContentView view(request, adapter);
  std::vector<const std::string*> texts;
  for (const provider::ContentText& text : view.texts()) {
    if (const std::string* s = provider::text_of(request, text)) texts.push_back(s);
  }
  return texts;
}

// The words of the question turn's short texts, which the quality gate looks for.
std::vector<std::string> question_words(const ir::Request& request, const provider::Provider& adapter) {
  const provider::ContentView view(request, adapter);
  const std::optional<uint64_t> question = view.question_turn();
  std::string buffer;
  for (const provider::ContentText& text : view.texts()) {
    const std::string* v = provider::text_of(request, text);
    if (v == nullptr) continue;
    if (text.turn != question) continue;
    if (char_count(*v) >= 600) continue;
    buffer += *v;
    buffer += ' ';
  }
  return stages::tools::lex_words(buffer);
}

void write_profile_line(std::string_view name, double elapsed_ms, uint64_t before, const StageReport& report) {
  std::string padded_name(name);
  std::fprintf(stderr, "quarnex profile: %14s %7.2f ms  %6llu -> %-6llu tok%s\n", padded_name.c_str(), elapsed_ms,
               static_cast<unsigned long long>(before),
               static_cast<unsigned long long>(report.tokens_after), report.applied ? "" : "  (reverted)");
}

bool same_tools(const json::Value& a, const json::Value& b) {
  const json::Value* ta = provider::tool_definitions(a);
  const json::Value* tb = provider::tool_definitions(b);
  if (ta == nullptr || tb == nullptr) return ta == tb;
  return *ta == *tb;
}

}  // namespace

std::string_view choose_auto_preset(const ir::Request& request, const provider::Provider& adapter) {
  const json::Value& body = request.body;
  if (const json::Value* tools = provider::tool_definitions(body); tools != nullptr && tools->is_array() && !tools->as_array().empty()) {
    return "agent";
  }
  std::vector<const std::string*> texts = content_strings(request, adapter);
  for (const std::string* text : texts) {
    if (text->find("```") != std::string::npos) return "code";
  }
  size_t turns = 0;
  using provider::TurnList;
  for (TurnList list : {TurnList::Messages, TurnList::Input, TurnList::Contents}) {
    const json::Value* v = provider::turn_list(body, list);
    if (v != nullptr && v->is_array()) turns = std::max(turns, v->as_array().size());
  }
  if (turns >= 2) {
    for (const std::string* text : texts) {
      if (char_count(*text) >= 1200) return "rag";
    }
  }
  return "aggressive";
}

Result<CompressOutput> run(std::string_view body, std::optional<Provider> provider,
                           const config::DenseConfig& config,
                           std::map<std::string, std::string> model_recovery,
                           std::vector<std::string> passthrough, const StageFactory& factory,
                           const StageObserver& observer) {
  // 1. Parse.
  Result<json::Value> document = json::parse(body);
  if (!document.ok()) return std::move(document).error().with_context("request body is not valid JSON");

  // 2. Shape.
  if (!provider) {
    Result<Provider> detected = provider::detect(*document);
    if (!detected.ok()) return std::move(detected).error();
    provider = *detected;
  }
  const provider::Provider& adapter = provider::adapter_for(*provider);

  // 3-4. Model and counter.
  std::optional<std::string> model;
  if (const json::Value* m = document->get("model"); m != nullptr && m->is_string()) model = m->as_string();
  std::unique_ptr<tokenizer::TokenCounter> counter = tokenizer::counter_for(*provider, model);

  // 5. Request.
  ir::Request request{std::move(document).value(), *provider, std::move(passthrough), std::move(model_recovery)};

  // 6. Effective configuration.
  config::DenseConfig effective = config;
  std::optional<std::string> auto_preset;
  if (config.auto_) {
    auto_preset = std::string(choose_auto_preset(request, adapter));
    std::optional<config::DenseConfig> chosen = config::DenseConfig::preset(*auto_preset);
    if (chosen) effective = std::move(*chosen);
  }

  // 7-9. Stages, question words, profiling switch.
  StageList stages = factory(effective);
  std::vector<std::string> question;
  if (effective.quality_gate) question = question_words(request, adapter);
  const bool profiling = std::getenv("QUARNEX_PROFILE") != nullptr;

  // 10. Counts before.
  TokenCache cache;
  uint64_t content = count_content_cached(request, adapter, *counter, cache);
  uint64_t tools = count_tools(request, *counter);
  const uint64_t input_tokens_before = content + tools;

  // 11. The stage loop.
  std::vector<StageReport> reports;
  reports.reserve(stages.size());
  for (const std::unique_ptr<gate::Transform>& stage : stages) {
    const uint64_t before = content + tools;
    const gate::Scope scope = stage->scope();
    const gate::GateKind kind = stage->gate_kind();
    ir::Request snapshot = request;
    const auto started = std::chrono::steady_clock::now();
    std::vector<answer_guard::Passage> answers;
    if (!question.empty() && kind == gate::GateKind::TokenGated && stage->discards_content()) {
      answers = answer_guard::best_passages(request, adapter, question);
    }

    StageReport report{std::string(stage->name()), false, before, before, std::nullopt};
    Status applied = stage->apply(request, adapter);
    const answer_guard::Outcome guard = applied.ok() && !answers.empty() && !(request.body == snapshot.body)
                                            ? answer_guard::protect(answers, snapshot, request, adapter)
                                            : answer_guard::Outcome{};
    if (!applied.ok()) {
      request = std::move(snapshot);
      report.note = "error: " + applied.error().outermost();
    } else if (guard.verdict == answer_guard::Verdict::Reverted) {
      request = std::move(snapshot);
      report.note = std::string(NOTE_ANSWER_REVERTED);
    } else {
      uint64_t new_content = content;
      uint64_t new_tools = tools;
      if (!(request.body == snapshot.body)) {
        if (scope != gate::Scope::ToolDefinitions) {
          new_content = count_content_cached(request, adapter, *counter, cache);
        }
        if (!same_tools(request.body, snapshot.body)) new_tools = count_tools(request, *counter);
      }
      const uint64_t after = new_content + new_tools;

      bool keep = true;
      if (kind == gate::GateKind::TokenGated && !(after < before)) {
        keep = false;
        report.note = std::string(NOTE_NO_REDUCTION);
      } else if (!question.empty() && scope != gate::Scope::ToolDefinitions &&
                 kind == gate::GateKind::TokenGated &&
                 (stage->quality_gated() || stage->name() == "toolout" || stage->name() == "retrieve")) {
        double kept = quality_gate::coverage(quality_gate::context_text(snapshot, adapter),
                                             quality_gate::context_text(request, adapter), question);
        if (kept < 0.5) {
          keep = false;
          report.note = std::string(NOTE_QUALITY_REVERTED);
        }
      }
      if (keep) {
        if (observer && !(request.body == snapshot.body)) observer(report.name, snapshot.body, request.body);
        report.applied = true;
        report.tokens_after = after;
        if (guard.restored > 0) report.note = answer_restored_note(guard.restored);
        content = new_content;
        tools = new_tools;
      } else {
        request = std::move(snapshot);
      }
    }

    if (profiling) {
      auto elapsed = std::chrono::steady_clock::now() - started;
      double ms = elapsed.count() < 0 ? 0.0 : std::chrono::duration<double, std::milli>(elapsed).count();
      write_profile_line(report.name, ms, before, report);
    }
    reports.push_back(std::move(report));
  }

  // 12. Frozen tokens.
  uint64_t frozen = 0;
  const provider::ContentView final_view(request, adapter);
  for (const provider::ContentText& text : final_view.texts()) {
    const std::string* v = text.frozen ? provider::text_of(request, text) : nullptr;
    if (v == nullptr) continue;
    auto hit = cache.find(*v);
    frozen += hit != cache.end() ? hit->second : counter->count(*v);
  }

  // 13. Print.
  Result<std::string> printed = json::print_checked(request.body);
  if (!printed.ok()) return std::move(printed).error().with_context("failed to serialize request");

  // 14. Result.
  CompressOutput out;
  out.request_json = std::move(printed).value();
  out.provider = *provider;
  out.model = std::move(model);
  out.tokenizer_label = std::string(counter->label());
  out.tokenizer_exact = counter->is_exact();
  out.input_tokens_before = input_tokens_before;
  out.input_tokens_after = content + tools;
  out.frozen_input_tokens = frozen;
  out.output_shaped = effective.output_control || effective.output_compact_code;
  out.auto_preset = std::move(auto_preset);
  out.stages = std::move(reports);
  return out;
}

}  // namespace quarnex_core::pipeline

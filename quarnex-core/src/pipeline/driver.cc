// The driver runs the stages in order over one request. For each stage it takes a deep
// snapshot of the request, applies the stage, decides by value equality whether the
// document changed, recounts only what may have changed (content strings through the
// per-call token cache, `tools` only when it differs), and restores the snapshot when
// the token gate or the quality gate rejects the result. Before a stage that may
// discard content it finds the passages that answer the question, and afterwards puts
// back those the stage lost (or undoes the stage when its texts moved).
//
// `run` is three phases over one `Call`: `prepare` settles everything before the first
// stage, `run_stage` takes one stage through the gates, and `finish` measures the
// frozen prefix, prints the document and assembles the result.
#include "pipeline/driver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>

#include "answer_guard.h"
#include "diagnostics.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "pipeline/counting.h"
#include "provider/content_view.h"
#include "provider/detect.h"
#include "provider/request_shape.h"
#include "quality_gate.h"
#include "text/lex_words.h"
#include "text/utf8.h"
#include "token_count.h"
#include "tokenizer/token_counter.h"

namespace quarnex_core::pipeline {
namespace {

// The automatic preset choice: a conversation of at least RAG_MIN_TURNS turns with a
// text of at least RAG_MIN_TEXT_CHARS characters is retrieval over long material.
constexpr size_t RAG_MIN_TURNS = 2;
constexpr size_t RAG_MIN_TEXT_CHARS = 1200;
// A text holding a code fence makes the request a coding one.
constexpr std::string_view CODE_FENCE = "```";
// Stages the quality gate checks whatever they declare: the two that discard content
// by relevance.
constexpr std::array<std::string_view, 2> ALWAYS_QUALITY_CHECKED = {"toolout", "retrieve"};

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
    if (text::char_count(*v) >= quality_gate::QUESTION_TEXT_MAX_CHARS) continue;
    buffer += *v;
    buffer += ' ';
  }
  return text::lex_words(buffer);
}

void write_profile_line(std::string_view name, double elapsed_ms, uint64_t before, const StageReport& report) {
  std::string padded_name(name);
  diagnostics::write_formatted("quarnex profile: %14s %7.2f ms  %6llu -> %-6llu tok%s\n", padded_name.c_str(),
                               elapsed_ms, static_cast<unsigned long long>(before),
                               static_cast<unsigned long long>(report.tokens_after),
                               report.applied ? "" : "  (reverted)");
}

bool same_tools(const json::Value& a, const json::Value& b) {
  const json::Value* ta = provider::tool_definitions(a);
  const json::Value* tb = provider::tool_definitions(b);
  if (ta == nullptr || tb == nullptr) return ta == tb;
  return *ta == *tb;
}

// Whether the quality gate checks a kept result of `stage`, whose scope and gate kind
// the caller has read.
bool quality_checked(const gate::Transform& stage, gate::Scope scope, gate::GateKind kind) {
  if (scope == gate::Scope::ToolDefinitions || kind != gate::GateKind::TokenGated) return false;
  return stage.quality_gated() ||
         std::ranges::find(ALWAYS_QUALITY_CHECKED, stage.name()) != ALWAYS_QUALITY_CHECKED.end();
}

}  // namespace

std::string_view choose_auto_preset(const ir::Request& request, const provider::Provider& adapter) {
  const json::Value& body = request.body;
  if (const json::Value* tools = provider::tool_definitions(body);
      tools != nullptr && tools->is_array() && !tools->as_array().empty()) {
    return "agent";
  }
  std::vector<const std::string*> texts = content_strings(request, adapter);
  for (const std::string* text : texts) {
    if (text->find(CODE_FENCE) != std::string::npos) return "code";
  }
  size_t turns = 0;
  using provider::TurnList;
  for (TurnList list : {TurnList::Messages, TurnList::Input, TurnList::Contents}) {
    const json::Value* v = provider::turn_list(body, list);
    if (v != nullptr && v->is_array()) turns = std::max(turns, v->as_array().size());
  }
  if (turns >= RAG_MIN_TURNS) {
    for (const std::string* text : texts) {
      if (text::char_count(*text) >= RAG_MIN_TEXT_CHARS) return "rag";
    }
  }
  return "aggressive";
}

namespace {

// One call between its phases: what `prepare` settles before the first stage, the
// running counts and reports `run_stage` advances, and what `finish` turns into the
// result. Owned by `run` for the length of the call.
struct Call {
  Provider provider = Provider::OpenAi;
  const provider::Provider* adapter = nullptr;  // the process-wide adapter of `provider`
  std::optional<std::string> model;
  std::unique_ptr<tokenizer::TokenCounter> counter;
  ir::Request request;
  config::DenseConfig effective;
  std::optional<std::string> auto_preset;
  StageList stages;
  std::vector<std::string> question;  // empty when the quality gate is off
  bool profiling = false;
  TokenCache cache;
  uint64_t input_tokens_before = 0;
  uint64_t content = 0;  // running content tokens
  uint64_t tools = 0;    // running tool-definition tokens
  std::vector<StageReport> reports;
};

// Everything before the first stage: parses the body, settles the shape, the model and
// the counter, builds the request, the effective configuration and its stage list,
// collects the question words, reads the profiling switch and counts the body as
// received. Fails only when the body is not JSON or its shape is neither given nor
// detected.
Result<Call> prepare(std::string_view body, std::optional<Provider> provider, const config::DenseConfig& config,
                     std::map<std::string, std::string> model_recovery, std::vector<std::string> passthrough,
                     const StageFactory& factory) {
  Call call;

  // 1. Parse.
  Result<json::Value> document = json::parse(body);
  QUARNEX_TRY_CONTEXT(document, "request body is not valid JSON");

  // 2. Shape.
  if (!provider) {
    Result<Provider> detected = provider::detect(*document);
    QUARNEX_TRY(detected);
    provider = *detected;
  }
  call.provider = *provider;
  call.adapter = &provider::adapter_for(call.provider);
  const provider::Provider& adapter = *call.adapter;

  // 3-5. Model, request and counter.
  call.model = request_model(*document);
  call.request = ir::Request{.body = std::move(document).value(),
                             .provider = call.provider,
                             .passthrough = std::move(passthrough),
                             .model_recovery = std::move(model_recovery)};
  call.counter = counter_for_request(call.request);

  // 6. Effective configuration.
  call.effective = config;
  if (config.auto_) {
    call.auto_preset = std::string(choose_auto_preset(call.request, adapter));
    std::optional<config::DenseConfig> chosen = config::DenseConfig::preset(*call.auto_preset);
    if (chosen) call.effective = std::move(*chosen);
  }

  // 7-9. Stages, question words, profiling switch.
  call.stages = factory(call.effective);
  if (call.effective.quality_gate) call.question = question_words(call.request, adapter);
  call.profiling = std::getenv("QUARNEX_PROFILE") != nullptr;

  // 10. Counts before.
  call.content = count_content_cached(call.request, adapter, *call.counter, call.cache);
  call.tools = count_tools(call.request, *call.counter);
  call.input_tokens_before = call.content + call.tools;
  return call;
}

// Step 11 for one stage: applies it to the call's request under the answer guard, the
// token gate and the quality gate, keeps its result or puts the snapshot back, advances
// the running counts when kept, writes the profile line when profiling and appends the
// stage's report. A stage's failure is recorded in its report, never passed on.
void run_stage(Call& call, const gate::Transform& stage, const StageObserver& observer) {
  ir::Request& request = call.request;
  const provider::Provider& adapter = *call.adapter;
  const std::vector<std::string>& question = call.question;

  const uint64_t before = call.content + call.tools;
  const gate::Scope scope = stage.scope();
  const gate::GateKind kind = stage.gate_kind();
  ir::Request snapshot = request;
  const auto started = std::chrono::steady_clock::now();
  std::vector<answer_guard::Passage> answers;
  if (!question.empty() && kind == gate::GateKind::TokenGated && stage.discards_content()) {
    answers = answer_guard::best_passages(request, adapter, question);
  }

  StageReport report{.name = std::string(stage.name()),
                     .applied = false,
                     .tokens_before = before,
                     .tokens_after = before,
                     .note = std::nullopt};
  Status applied = stage.apply(request, adapter);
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
    uint64_t new_content = call.content;
    uint64_t new_tools = call.tools;
    if (!(request.body == snapshot.body)) {
      if (scope != gate::Scope::ToolDefinitions) {
        new_content = count_content_cached(request, adapter, *call.counter, call.cache);
      }
      if (!same_tools(request.body, snapshot.body)) new_tools = count_tools(request, *call.counter);
    }
    const uint64_t after = new_content + new_tools;

    bool keep = true;
    if (kind == gate::GateKind::TokenGated && !(after < before)) {
      keep = false;
      report.note = std::string(NOTE_NO_REDUCTION);
    } else if (!question.empty() && quality_checked(stage, scope, kind)) {
      double kept = quality_gate::coverage(quality_gate::context_text(snapshot, adapter),
                                           quality_gate::context_text(request, adapter), question);
      if (kept < quality_gate::MIN_COVERAGE) {
        keep = false;
        report.note = std::string(NOTE_QUALITY_REVERTED);
      }
    }
    if (keep) {
      if (observer && !(request.body == snapshot.body)) observer(report.name, snapshot.body, request.body);
      report.applied = true;
      report.tokens_after = after;
      if (guard.restored > 0) report.note = answer_restored_note(guard.restored);
      call.content = new_content;
      call.tools = new_tools;
    } else {
      request = std::move(snapshot);
    }
  }

  if (call.profiling) {
    auto elapsed = std::chrono::steady_clock::now() - started;
    double ms = elapsed.count() < 0 ? 0.0 : std::chrono::duration<double, std::milli>(elapsed).count();
    write_profile_line(report.name, ms, before, report);
  }
  call.reports.push_back(std::move(report));
}

// Everything after the last stage: counts the frozen prefix of the final request,
// prints it and assembles the result. Fails only when printing fails.
Result<CompressOutput> finish(Call&& call) {
  const ir::Request& request = call.request;

  // 12. Frozen tokens.
  uint64_t frozen = 0;
  const provider::ContentView final_view(request, *call.adapter);
  for (const provider::ContentText& text : final_view.texts()) {
    const std::string* v = text.frozen ? provider::text_of(request, text) : nullptr;
    if (v == nullptr) continue;
    auto hit = call.cache.find(*v);
    frozen += hit != call.cache.end() ? hit->second : call.counter->count(*v);
  }

  // 13. Print.
  Result<std::string> printed = json::print_checked(request.body);
  QUARNEX_TRY_CONTEXT(printed, "failed to serialize request");

  // 14. Result.
  CompressOutput out;
  out.request_json = std::move(printed).value();
  out.provider = call.provider;
  out.model = std::move(call.model);
  out.tokenizer_label = std::string(call.counter->label());
  out.tokenizer_exact = call.counter->is_exact();
  out.input_tokens_before = call.input_tokens_before;
  out.input_tokens_after = call.content + call.tools;
  out.frozen_input_tokens = frozen;
  out.output_shaped = call.effective.output_control || call.effective.output_compact_code;
  out.auto_preset = std::move(call.auto_preset);
  out.stages = std::move(call.reports);
  return out;
}

}  // namespace

Result<CompressOutput> run(std::string_view body, std::optional<Provider> provider, const config::DenseConfig& config,
                           std::map<std::string, std::string> model_recovery, std::vector<std::string> passthrough,
                           const StageFactory& factory, const StageObserver& observer) {
  Result<Call> call = prepare(body, provider, config, std::move(model_recovery), std::move(passthrough), factory);
  QUARNEX_TRY(call);
  call->reports.reserve(call->stages.size());
  for (const std::unique_ptr<gate::Transform>& stage : call->stages) run_stage(*call, *stage, observer);
  return finish(std::move(call).value());
}

}  // namespace quarnex_core::pipeline

#include "stages/toolout/stage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hash/keyed_hash.h"
#include "hash/siphash.h"
#include "json/pointer.h"
#include "provider/content_view.h"
#include "provider/frozen_prefix.h"
#include "provider/provider.h"
#include "stages/toolout/detect.h"
#include "stages/toolout/missed_fold.h"
#include "stages/toolout/normalize.h"
#include "stages/toolout/passthrough.h"
#include "stages/toolout/template_collapse.h"
#include "text/lex_words.h"
#include "text/lines.h"

namespace quarnex_core::stages::toolout {
namespace {

constexpr char TEMPLATE_SEPARATOR = '\xff';
// Texts longer than this never feed the query words, whatever their line count.
constexpr size_t QUERY_TEXT_MAX_BYTES = 16 << 10;

std::string recall_hint(std::string_view compressed, std::string_view key) {
  return std::string(compressed) + "\n[quarnex: full output: quarnex recall " + std::string(key) +
         "; if unavailable, re-run the tool]";
}

// The line templates of a text, hashed as one sequence: outputs that differ only in
// their variable parts (timings, counters, ids) share a fingerprint.
uint64_t template_fingerprint(std::string_view text) {
  hash::SipHasher13 hasher(0, 0);
  text::for_each_line(text, [&hasher](std::string_view line) {
    hasher.write(templates::template_text(line));
    hasher.write_byte(static_cast<uint8_t>(TEMPLATE_SEPARATOR));
  });
  return hasher.finish();
}

// The tool results of the newest turn when the last message carries a cache-control
// marker (they then lie in the frozen prefix).
std::vector<std::string> newest_turn_results(const ir::Request& request, const provider::ContentView& view) {
  const std::optional<uint64_t> newest = provider::newest_frozen_message(request);
  if (!newest) return {};
  std::vector<std::string> out;
  for (const provider::ContentText& text : view.texts()) {
    if (text.tool_result && provider::in_message(text.pointer, *newest)) out.push_back(text.pointer);
  }
  return out;
}

const std::string* string_at(const ir::Request& request, const std::string& pointer) {
  const json::Value* v = json::resolve(request.body, pointer);
  return v != nullptr ? v->string_if() : nullptr;
}

void write_string(ir::Request& request, const std::string& pointer, std::string text) {
  if (json::Value* v = json::resolve(request.body, pointer); v != nullptr && v->is_string()) {
    v->as_string() = std::move(text);
  }
}

// The template collapse's missed-fold records go to the capture directory, when one
// is set.
void write_missed_folds(const templates::MissedFolds& records) {
  if (records.empty()) return;
  const std::optional<std::filesystem::path>& dir = templates::capture_dir();
  if (!dir) return;
  for (const std::string& record : records) templates::append_missed_fold(*dir, record);
}

}  // namespace

ToolOutputSettings ToolOutputSettings::from_config(const config::DenseConfig& config) {
  return ToolOutputSettings{.max_lines = config.toolout_max_lines,
                            .min_lines = config.toolout_min_lines,
                            .mode = parse_mode(config.toolout_mode),
                            .template_collapse = config.toolout_template};
}

Status ToolOutputStage::apply(ir::Request& request, const provider::Provider& provider) const {
  const provider::ContentView view(request, provider);
  std::vector<std::string> compressible;
  std::vector<bool> compressible_tool_result;
  std::vector<std::string> all_texts;
  for (const provider::ContentText& text : view.texts()) {
    all_texts.push_back(text.pointer);
    if (!text.compressible()) continue;
    compressible.push_back(text.pointer);
    compressible_tool_result.push_back(text.tool_result);
  }
  std::vector<std::string> newest = newest_turn_results(request, view);

  passthrough::CommandMap commands;
  passthrough::walk_commands(request.body, commands);

  hash::StringSet exempt;
  for (const std::vector<std::string>* pointers : {&newest, &compressible}) {
    for (const std::string& pointer : *pointers) {
      const std::string* text = string_at(request, pointer);
      if (text != nullptr && passthrough::is_passthrough(request.body, pointer, *text, commands, request.passthrough)) {
        exempt.insert(pointer);
      }
    }
  }

  // Words of the short texts (questions, notes, short tool outputs) raise the lines
  // that mention them. A text of few lines but many bytes (a minified JSON dump on one
  // line) is not short: lexing it would cost more than the whole stage.
  QueryWords query_words;
  for (const std::string& pointer : all_texts) {
    const std::string* text = string_at(request, pointer);
    if (text == nullptr || text->size() > QUERY_TEXT_MAX_BYTES) continue;
    const std::string clean = normalize::normalize(*text).first;
    if (text::count_lines(clean) < settings_.min_lines) {
      for (std::string& word : text::lex_words(clean)) query_words.insert(std::move(word));
    }
  }

  const ShapedSettings shaped{
      .max_lines = settings_.max_lines, .mode = settings_.mode, .template_collapse = settings_.template_collapse};
  const ShapedSettings recall_shaped{
      .max_lines = settings_.max_lines, .mode = Mode::Aggressive, .template_collapse = settings_.template_collapse};
  // These results lie in the frozen prefix: any edit, even a cleaning, would make the
  // next request of the conversation miss the prompt cache. Only a result the caller
  // can give back in full (named by the recovery map) is shortened.
  for (const std::string& pointer : newest) {
    const std::string* text = string_at(request, pointer);
    if (text == nullptr || exempt.contains(pointer)) continue;
    const auto key = request.model_recovery.find(pointer);
    if (key == request.model_recovery.end()) continue;
    const std::string clean = normalize::normalize(*text).first;
    if (text::count_lines(clean) < settings_.min_lines) continue;
    templates::MissedFolds missed;
    std::optional<std::string> result =
        compress_shaped(clean, recall_shaped, query_words, detect::detect(clean), &missed);
    write_missed_folds(missed);
    if (result) {
      write_string(request, pointer, recall_hint(*result, key->second));
    }
  }

  // Cleaned text and shape of every compressible output.
  struct Candidate {
    std::string clean;
    bool changed = false;
    std::optional<Shape> shape;
    bool present = false;
  };
  std::vector<Candidate> candidates(compressible.size());
  for (size_t j = 0; j < compressible.size(); ++j) {
    const std::string* text = string_at(request, compressible[j]);
    if (text == nullptr) continue;
    auto [clean, changed] = normalize::normalize(*text);
    candidates[j].shape = detect::detect(clean);
    candidates[j].clean = std::move(clean);
    candidates[j].changed = changed;
    candidates[j].present = true;
  }

  // An output whose line templates repeat an earlier text (even a frozen one) is left
  // uncompressed: the model already knows its shape and the tokens gained are few.
  const hash::StringSet compressible_set(compressible.begin(), compressible.end());
  hash::U64Set seen;
  hash::StringSet repeated;
  for (const std::string& pointer : all_texts) {
    const std::string* text = string_at(request, pointer);
    if (text == nullptr) continue;
    const uint64_t fingerprint = template_fingerprint(*text);
    if (compressible_set.contains(pointer) && seen.contains(fingerprint)) {
      repeated.insert(pointer);
    } else {
      seen.insert(fingerprint);
    }
  }

  // Only tool outputs are elided: a document in a user, system or assistant text was
  // not produced by a tool, and its lines are not ranked by log heuristics.
  for (size_t j = 0; j < compressible.size(); ++j) {
    const std::string& pointer = compressible[j];
    Candidate& candidate = candidates[j];
    if (!candidate.present || exempt.contains(pointer) || !compressible_tool_result[j]) continue;
    const bool too_short = text::count_lines(candidate.clean) < settings_.min_lines;
    if (!too_short && !repeated.contains(pointer)) {
      templates::MissedFolds missed;
      std::optional<std::string> result =
          compress_shaped(candidate.clean, shaped, query_words, candidate.shape, &missed);
      write_missed_folds(missed);
      if (result) {
        write_string(request, pointer, std::move(*result));
        continue;
      }
    }
    if (candidate.changed) write_string(request, pointer, std::move(candidate.clean));
  }
  return Ok{};
}

std::unique_ptr<gate::Transform> make_toolout_stage(ToolOutputSettings settings) {
  return std::make_unique<ToolOutputStage>(settings);
}

}  // namespace quarnex_core::stages::toolout

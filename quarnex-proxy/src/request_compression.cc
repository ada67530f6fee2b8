/*
 * Turns one client request body into what goes upstream. compress_request runs compress_or_pass,
 * then, when a capture store is set, records the client's bytes beside what will be sent.
 * compress_or_pass refuses oversize bodies and unknown encodings, inflates gzip or deflate, and
 * parses the JSON to find the conversation's text pointers. It stores the newest tool outputs for
 * recall and passes their keys to the engine as a recovery map, then runs the engine. Pins may
 * then rewrite the engine's result or the untouched body so repeated texts go out as before. An
 * exception leaves the outcome uncounted with a note, and the original bytes go upstream.
 */
#include "request_compression.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "body_decoding.h"
#include "compress.h"
#include "config/resolve.h"
#include "content_digest.h"
#include "ir.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "provider/addressing.h"
#include "provider/provider.h"
#include "text/ascii_case.h"
#include "text/trim.h"

namespace quarnex_proxy {
namespace {

using quarnex_core::text::ascii_iequals;
using quarnex_core::text::trim_white_space;

// A missing or blank header counts as identity, so callers need not special-case an absent
// Content-Encoding.
bool is_identity(std::string_view encoding) {
  encoding = trim_white_space(encoding);
  return encoding.empty() || ascii_iequals(encoding, "identity");
}

// The text pointers of the body's conversation, in document order.
std::vector<std::string> text_pointers(const quarnex_core::ir::Request& request) {
  return quarnex_core::provider::adapter_for(request.provider).content_text_pointers(request);
}

// Either test suffices: the adapter reports the Tool role at the pointer, or the provider helper
// flags it as a tool-result pointer.
bool is_tool_output(const quarnex_core::ir::Request& request, const std::string& pointer) {
  const auto role = quarnex_core::provider::adapter_for(request.provider).role_at(request, pointer);
  return (role && *role == quarnex_core::provider::Role::Tool) ||
         quarnex_core::provider::is_tool_result_ptr(request, pointer);
}

// The tool outputs after the last assistant turn: what arrived with this request.
std::vector<std::string> newest_tool_outputs(const quarnex_core::ir::Request& request,
                                             const std::vector<std::string>& pointers) {
  const auto& adapter = quarnex_core::provider::adapter_for(request.provider);
  // Stays empty when no assistant text has a turn index; every indexed tool output then counts as
  // newest. Example: turns 0 user, 1 assistant, 2 tool, 3 assistant, 4 tool give 3, so only turn
  // 4's outputs are kept.
  std::optional<uint64_t> last_assistant;
  for (const std::string& pointer : pointers) {
    const auto role = adapter.role_at(request, pointer);
    const auto turn = quarnex_core::provider::turn_index(pointer);
    if (role && *role == quarnex_core::provider::Role::Assistant && turn) {
      last_assistant = std::max(last_assistant.value_or(0), *turn);
    }
  }
  std::vector<std::string> out;
  for (const std::string& pointer : pointers) {
    const auto turn = quarnex_core::provider::turn_index(pointer);
    // Pointers without a turn index are skipped, so only texts inside a turn array can qualify.
    if (turn && (!last_assistant || *turn > *last_assistant) && is_tool_output(request, pointer)) {
      out.push_back(pointer);
    }
  }
  return out;
}

// Stores each newest tool output for recall; the recovery map names those stored.
std::map<std::string, std::string> store_first_arrivals(const quarnex_core::ir::Request& request,
                                                        const std::vector<std::string>& pointers,
                                                        const CompressionSettings& settings) {
  std::map<std::string, std::string> recovery;
  // With recall off or no store, the engine gets an empty recovery map.
  if (!settings.first_arrival_recall || !settings.store) return recovery;
  // One timestamp serves every output of this request, so they share one arrival time.
  const int64_t now = unix_now_ms();
  for (const std::string& pointer : newest_tool_outputs(request, pointers)) {
    const quarnex_core::json::Value* value = quarnex_core::json::resolve(request.body, pointer);
    const std::string* text = value != nullptr ? value->string_if() : nullptr;
    // Non-string or empty values have nothing worth recalling.
    if (text == nullptr || text->empty()) continue;
    std::string key = recall_key_of(*text);
    // Only texts that put_recall accepted enter the map. An over-limit text or a failed write
    // leaves its pointer out, so the engine is never given a key the store lacks.
    if (settings.store->put_recall(key, *text, settings.recall_limits, now)) recovery.emplace(pointer, std::move(key));
  }
  return recovery;
}

// The turn arrays of the known shapes; pins apply by pointer, so only when the engine
// kept every turn where it was.
bool same_turn_layout(const quarnex_core::json::Value& original, const quarnex_core::json::Value& sent) {
  // Only the presence and length of each turn array are compared, not their contents. A shape
  // absent from both bodies passes. A dropped or merged turn changes the length and turns pins off
  // for this request.
  for (const char* key : {"messages", "input", "contents"}) {
    const quarnex_core::json::Value* a = original.is_object() ? original.get(key) : nullptr;
    const quarnex_core::json::Value* b = sent.is_object() ? sent.get(key) : nullptr;
    if ((a == nullptr) != (b == nullptr)) return false;
    if (a != nullptr &&
        (a->is_array() != b->is_array() || (a->is_array() && a->as_array().size() != b->as_array().size()))) {
      return false;
    }
  }
  return true;
}

// Sends every text as it was sent before, and remembers the new ones. Returns how many
// texts were replaced.
size_t apply_pins(const quarnex_core::ir::Request& original, const std::vector<std::string>& pointers,
                  quarnex_core::json::Value& sent, OutputPins& pins) {
  // The pointers were taken from the original body. If turns moved, the same pointer would name a
  // different text in the sent body.
  if (!same_turn_layout(original.body, sent)) return 0;
  size_t replaced = 0;
  for (const std::string& pointer : pointers) {
    const quarnex_core::json::Value* before = quarnex_core::json::resolve(original.body, pointer);
    quarnex_core::json::Value* after = quarnex_core::json::resolve(sent, pointer);
    const std::string* original_text = before != nullptr ? before->string_if() : nullptr;
    if (original_text == nullptr || after == nullptr || !after->is_string()) continue;
    // Pins are keyed by the original text, not by its pointer. The same tool output at any
    // position in a later request gets the form it was sent as earlier.
    if (std::optional<std::string> earlier = pins.sent_as(*original_text)) {
      // Counted only when the text actually differs, so an unchanged repeat does not force the
      // body to be reprinted.
      if (*earlier != after->as_string()) {
        after->as_string() = std::move(*earlier);
        ++replaced;
      }
    } else {
      // First sighting: record what is going out now, which is the original text itself when the
      // engine left it alone.
      pins.remember(*original_text, after->as_string());
    }
  }
  return replaced;
}

CompressionOutcome compress_or_pass(std::string_view body, std::string_view content_encoding,
                                    quarnex_core::Provider shape, const CompressionSettings& settings) {
  CompressionOutcome outcome;
  // Checked on the bytes as received; inflate_body is given the same limit for the decoded body.
  if (body.size() > settings.max_compress_bytes) {
    outcome.note = "body over the compression limit";
    return outcome;
  }
  std::string decoded;
  if (!is_identity(content_encoding)) {
    std::string_view encoding = trim_white_space(content_encoding);
    // The trimmed value must equal one name exactly, so a list such as "gzip, br" is not decoded
    // and passes through unchanged.
    if (!ascii_iequals(encoding, "gzip") && !ascii_iequals(encoding, "deflate")) {
      outcome.note = "content-encoding not decoded";
      return outcome;
    }
    quarnex_core::Result<std::string> inflated = inflate_body(body, settings.max_compress_bytes);
    if (!inflated.ok()) {
      outcome.note = inflated.error().full();
      return outcome;
    }
    decoded = std::move(inflated).value();
    // From here `body` views the decoded copy. compress_request still holds the client's encoded
    // bytes for the capture.
    body = decoded;
  }

  // The timer starts after inflation, so compress_ms covers parsing, recall writes, the engine and
  // pinning, but not decoding.
  const auto start = std::chrono::steady_clock::now();
  try {
    quarnex_core::config::DenseConfig config =
        settings.preset ? *settings.preset : quarnex_core::config::resolve_dense_config();
    quarnex_core::Result<quarnex_core::json::Value> parsed = quarnex_core::json::parse(body);
    quarnex_core::ir::Request original;
    std::vector<std::string> pointers;
    std::map<std::string, std::string> recovery;
    // A parse failure is not reported here, because the engine parses again and its error becomes
    // the note. Recall and pins need the parsed body and are skipped.
    if (parsed.ok()) {
      original.body = std::move(parsed).value();
      original.provider = shape;
      pointers = text_pointers(original);
      recovery = store_first_arrivals(original, pointers, settings);
    }
    auto result = quarnex_core::compress_with_config_model_recovery_passthrough(
        body, shape, config, std::move(recovery), settings.passthrough);
    outcome.compress_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok()) {
      outcome.note =
          result.error().outermost() == "request body is not valid JSON" ? "body is not JSON" : result.error().full();
      return outcome;
    }
    outcome.model = result->model;
    // From here the token counts are logged even when the original body is forwarded.
    outcome.counted = true;
    outcome.tokens_before = result->input_tokens_before;
    outcome.tokens_after = result->input_tokens_after;
    for (const auto& report : result->stages) {
      // Only applied stages that cut tokens are listed; an applied stage that saved nothing or
      // grew the count is omitted.
      if (report.applied && report.tokens_before > report.tokens_after) {
        outcome.stage_savings.emplace_back(report.name, report.tokens_before - report.tokens_after);
      }
    }
    // A stage can apply without saving tokens, and its output is still what gets sent.
    const bool applied =
        std::any_of(result->stages.begin(), result->stages.end(), [](const auto& report) { return report.applied; });
    if (settings.pins && parsed.ok()) {
      quarnex_core::Result<quarnex_core::json::Value> sent =
          applied ? quarnex_core::json::parse(result->request_json) : quarnex_core::json::parse(body);
      if (sent.ok()) {
        outcome.pinned_texts = apply_pins(original, pointers, *sent, *settings.pins);
        // With nothing replaced, control falls through and the engine's output, or the original,
        // goes as it would without pins. With replacements, the reprinted body goes instead, and
        // the timing is taken again to include pinning.
        if (outcome.pinned_texts != 0) {
          // The whole body is reprinted compactly, so its formatting can differ from both the
          // client's and the engine's.
          outcome.body = quarnex_core::json::to_compact(*sent);
          outcome.changed = true;
          outcome.compress_ms =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
          return outcome;
        }
      }
    }
    if (!applied) {
      // Forced equal so the savings log records no saving for a forwarded body.
      outcome.tokens_after = outcome.tokens_before;
      outcome.note = "no stage applied";
      return outcome;
    }
    outcome.body = std::move(result->request_json);
    outcome.changed = true;
  } catch (const std::exception& e) {
    outcome.compress_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    outcome.counted = false;
    outcome.note = std::string("compression failed: ") + e.what();
  }
  return outcome;
}

}  // namespace

CompressionOutcome compress_request(std::string_view body, std::string_view content_encoding,
                                    quarnex_core::Provider shape, const CompressionSettings& settings) {
  CompressionOutcome outcome = compress_or_pass(body, content_encoding, shape, settings);
  // The capture gets the client's bytes as received, still encoded if they were gzip. Its second
  // body is the new one only when `changed`, otherwise the same bytes again.
  if (settings.capture) {
    outcome.capture_id =
        settings.capture->write(body, outcome.changed ? std::string_view(outcome.body) : body, unix_now_ms());
  }
  return outcome;
}

}  // namespace quarnex_proxy

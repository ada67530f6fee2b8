/*
 * Builds and reads the per-request content view. The constructor takes the adapter's content
 * pointers in document order. For each pointer it asks the addressing helpers, role_at and the
 * frozen prefix once, and stores the answers in a ContentText. The text_of overloads later resolve
 * a record's pointer against the live request body, so a record whose pointer no longer names a
 * string yields nullptr.
 */
#include "provider/content_view.h"

#include <utility>

#include "json/pointer.h"
#include "provider/addressing.h"
#include "provider/frozen_prefix.h"

namespace quarnex_core::provider {

ContentView::ContentView(const ir::Request& request, const Provider& provider) {
  std::vector<std::string> pointers = provider.content_text_pointers(request);
  const FrozenPrefix frozen = frozen_prefix(request);
  texts_.reserve(pointers.size());
  for (std::string& pointer : pointers) {
    ContentText text;
    text.turn = turn_index(pointer);
    text.role = provider.role_at(request, pointer);
    text.tool_result = is_tool_result_ptr(request, pointer);
    text.tool_call = is_tool_call_ptr(request, pointer);
    // A text counts as system in two ways: by where it lies (a /system or /instructions pointer)
    // or by lying in a turn whose role is System. Either one keeps it out of compressible().
    text.system = is_system_text_ptr(pointer) || (text.role && *text.role == Role::System);
    text.frozen = frozen.covers(pointer);
    text.pointer = std::move(pointer);
    texts_.push_back(std::move(text));
  }
}

std::vector<const ContentText*> ContentView::compressible() const {
  std::vector<const ContentText*> out;
  out.reserve(texts_.size());
  for (const ContentText& text : texts_) {
    if (text.compressible()) out.push_back(&text);
  }
  return out;
}

// Keeps the largest turn index among user texts that are not a tool's output, and skips texts
// without a turn; e.g. user texts in turns 0 and 4 give 4.
std::optional<uint64_t> ContentView::question_turn() const {
  std::optional<uint64_t> turn;
  for (const ContentText& text : texts_) {
    if (!text.role || *text.role != Role::User || text.tool_result) continue;
    if (text.turn && (!turn || *text.turn > *turn)) turn = text.turn;
  }
  return turn;
}

const std::string* text_of(const ir::Request& request, const ContentText& text) {
  const json::Value* v = json::resolve(request.body, text.pointer);
  return v != nullptr ? v->string_if() : nullptr;
}

std::string* text_of(ir::Request& request, const ContentText& text) {
  json::Value* v = json::resolve(request.body, text.pointer);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

}  // namespace quarnex_core::provider

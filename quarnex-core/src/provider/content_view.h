// The content view: one record per content text of a request, in document order, with
// what the stages ask of it (its turn, the role of that turn, whether it is a tool's
// output, a system text, or in the frozen prompt-cache prefix).
//
// The adapter's `content_text_pointers` and `role_at`, `turn_index`,
// `is_tool_result_ptr`, `is_tool_call_ptr`, `is_system_text_ptr` and the frozen prefix
// decide every field; the view only asks them once per text. A view describes the
// request as it was when built: it owns its records and keeps no reference to the
// request, so it stays valid while a stage rewrites the strings it names, and is
// rebuilt when the document's structure changes. Not shared between threads; one is
// built per stage call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "error.h"
#include "ir.h"
#include "provider/provider.h"

namespace quarnex_core::provider {

// One content text.
struct ContentText {
  std::string pointer;
  std::optional<uint64_t> turn;  // turn_index
  std::optional<Role> role;      // role_at
  bool tool_result = false;      // is_tool_result_ptr
  bool tool_call = false;        // is_tool_call_ptr
  // A system prompt or instruction text, or a text of a turn written by the system.
  bool system = false;
  bool frozen = false;  // in the frozen prompt-cache prefix

  // Whether stages may rewrite the text: neither frozen nor system.
  bool compressible() const { return !frozen && !system; }
};

class ContentView {
 public:
  ContentView(const ir::Request& request, const Provider& provider);

  // Every content text, in document order.
  const std::vector<ContentText>& texts() const { return texts_; }

  // The compressible texts, in document order.
  std::vector<const ContentText*> compressible() const;

  // The newest turn holding a user's own words (not a tool's output); nothing when
  // there is none.
  std::optional<uint64_t> question_turn() const;

 private:
  std::vector<ContentText> texts_;
};

// The string a record names in `request`; nullptr when it no longer names a string.
const std::string* text_of(const ir::Request& request, const ContentText& text);
std::string* text_of(ir::Request& request, const ContentText& text);

// Rewrites every compressible text of `request` in place, in document order.
// `rewrite(const std::string&)` returns the new text, either as a std::string or as a
// Result<std::string> whose error stops the walk and is returned (texts already
// rewritten stay rewritten; the driver restores the request of a failed stage). A text
// is written only when it changed.
template <typename Rewrite>
Status rewrite_compressible(ir::Request& request, const Provider& provider, Rewrite&& rewrite) {
  const ContentView view(request, provider);
  for (const ContentText* text : view.compressible()) {
    std::string* target = text_of(request, *text);
    if (target == nullptr) continue;
    auto rewritten = rewrite(std::as_const(*target));
    if constexpr (std::is_same_v<decltype(rewritten), std::string>) {
      if (rewritten != *target) *target = std::move(rewritten);
    } else {
      QUARNEX_TRY(rewritten);
      if (*rewritten != *target) *target = std::move(*rewritten);
    }
  }
  return Ok{};
}

}  // namespace quarnex_core::provider

// The adapter contract: everything a stage may know about a request's API shape.
//
// Stages never look at shape-specific keys; they ask the adapter of the request's
// shape where text lives, who wrote a turn, where the tools and limits are, and they
// address content with JSON Pointers (RFC 6901). Adapters have no state: one immutable
// instance per shape lives for the whole process (`adapter_for`) and may be used from
// any number of threads at once. Every operation is total: a missing key or a value
// of the wrong type is skipped; edits then leave the document as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "ir.h"
#include "json/value.h"
#include "provider_kind.h"

namespace quarnex_core::provider {

// The author of one turn.
class Role {
 public:
  enum Value : uint8_t { System = 0, User = 1, Assistant = 2, Tool = 3 };
  constexpr Role(Value v) : v_(v) {}
  constexpr operator Value() const { return v_; }
  // "system"/"developer" -> System, "assistant"/"model" -> Assistant,
  // "tool"/"function" -> Tool, anything else -> User. Case-sensitive.
  static Role from_str(std::string_view text);

 private:
  Value v_;
};

// One tool's name and description; missing or non-string parts are empty.
struct ToolDescriptor {
  std::string name;
  std::string description;
};

class Provider {
 public:
  virtual ~Provider() = default;

  virtual quarnex_core::Provider kind() const = 0;
  // Pointers to every content text string, in document order.
  virtual std::vector<std::string> content_text_pointers(const ir::Request& request) const = 0;
  // The role of the turn that holds `pointer`, when it has a readable one.
  virtual std::optional<Role> role_at(const ir::Request& request, std::string_view pointer) const = 0;
  virtual void set_max_tokens(ir::Request& request, uint64_t count) const = 0;
  virtual std::optional<uint64_t> max_tokens(const ir::Request& request) const = 0;
  virtual void add_stop_sequence(ir::Request& request, std::string_view text) const = 0;
  virtual void add_system_instruction(ir::Request& request, std::string_view text) const = 0;
  virtual void bind_structured_output(ir::Request& request, std::string_view name, json::Value schema) const = 0;
  virtual void set_cache_breakpoints(ir::Request& request, uint64_t count) const {}
  virtual void set_prompt_cache_key(ir::Request& request, std::string_view key) const {}
  virtual std::vector<ToolDescriptor> tool_descriptors(const ir::Request& request) const = 0;
  virtual void retain_tools(ir::Request& request, const std::vector<bool>& keep) const = 0;
  virtual void truncate_tool_descriptions(ir::Request& request, uint64_t max_chars) const = 0;
  virtual std::optional<std::string> answer_text(const json::Value& response) const = 0;
  virtual void set_image_detail(ir::Request& request, std::string_view detail) const {}
  virtual void downscale_images(ir::Request& request) const = 0;
};

// The process-wide adapter for a shape.
const Provider& adapter_for(quarnex_core::Provider kind);

}  // namespace quarnex_core::provider

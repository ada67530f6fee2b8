// The stage contract. Every compression step is a Transform: the driver builds an
// ordered list of them per call, hands each the request and the adapter of the
// request's shape, and judges the result by what the stage declares here.
//
// Rules every stage keeps: it is built from copies of its settings and holds nothing
// else; `apply` reaches shape-specific parts of the body only through the adapter; it
// may fail at any point (the driver restores its snapshot); a stage whose scope is
// ToolDefinitions leaves every content string as it was; and `apply` accepts any body,
// finding nothing to do being success with the body unchanged.
#pragma once

#include <cstdint>
#include <string_view>

#include "error.h"
#include "ir.h"

namespace quarnex_core::provider {
class Provider;
}

namespace quarnex_core::gate {

// How the driver judges a stage's result.
enum class GateKind : uint8_t {
  TokenGated = 0,     // kept only when input tokens fell strictly
  OutputShaping = 1,  // kept without comparison: saves output tokens
  Unmetered = 2,      // kept without comparison: effect not measured in text tokens
};

// Which part of the request a stage may change.
enum class Scope : uint8_t {
  ToolResults = 0,      // tool outputs and embedded data; treated like Conversation
  ToolDefinitions = 1,  // never changes content text: only tools are recounted
  Conversation = 2,     // may change any content text
};

class Transform {
 public:
  virtual ~Transform() = default;
  virtual std::string_view name() const = 0;
  virtual GateKind gate_kind() const = 0;
  virtual Scope scope() const = 0;
  virtual bool quality_gated() const { return false; }
  // Whether the stage may drop or rewrite text (rather than re-encode it); the driver
  // then guards the passages that answer the question (answer_guard.h).
  virtual bool discards_content() const { return false; }
  virtual Status apply(ir::Request& request, const provider::Provider& provider) const = 0;
};

}  // namespace quarnex_core::gate

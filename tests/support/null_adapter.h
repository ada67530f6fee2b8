// An adapter that finds nothing and changes nothing: the base of the small fake
// adapters tests write when they need one or two operations of the contract to answer
// something specific. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "provider/provider.h"

namespace quarnex_test {

class NullAdapter : public quarnex_core::provider::Provider {
 public:
  using Request = quarnex_core::ir::Request;
  using Role = quarnex_core::provider::Role;

  quarnex_core::Provider kind() const override { return quarnex_core::Provider::OpenAi; }
  std::vector<std::string> content_text_pointers(const Request&) const override { return {}; }
  std::optional<Role> role_at(const Request&, std::string_view) const override { return std::nullopt; }
  void set_max_tokens(Request&, uint64_t) const override {}
  std::optional<uint64_t> max_tokens(const Request&) const override { return std::nullopt; }
  void add_stop_sequence(Request&, std::string_view) const override {}
  void add_system_instruction(Request&, std::string_view) const override {}
  void bind_structured_output(Request&, std::string_view, quarnex_core::json::Value) const override {}
  std::vector<quarnex_core::provider::ToolDescriptor> tool_descriptors(const Request&) const override { return {}; }
  void retain_tools(Request&, const std::vector<bool>&) const override {}
  void truncate_tool_descriptions(Request&, uint64_t) const override {}
  std::optional<std::string> answer_text(const quarnex_core::json::Value&) const override { return std::nullopt; }
  void downscale_images(Request&) const override {}
};

}  // namespace quarnex_test

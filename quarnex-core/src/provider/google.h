// The adapter for Google generate-content request bodies: `contents` of role/parts
// entries, a system instruction and a generation config in camelCase or snake_case
// spelling, and `tools` whose entries hold `functionDeclarations` (seen flattened, one
// descriptor per declaration).
//
// Stateless: the one instance in the adapter table is shared by every thread.
#pragma once

#include "provider/provider.h"

namespace quarnex_core::provider {

class GoogleProvider final : public Provider {
 public:
  quarnex_core::Provider kind() const override;
  std::vector<std::string> content_text_pointers(const ir::Request& request) const override;
  std::optional<Role> role_at(const ir::Request& request, std::string_view pointer) const override;
  void set_max_tokens(ir::Request& request, uint64_t count) const override;
  std::optional<uint64_t> max_tokens(const ir::Request& request) const override;
  void add_stop_sequence(ir::Request& request, std::string_view text) const override;
  void add_system_instruction(ir::Request& request, std::string_view text) const override;
  void bind_structured_output(ir::Request& request, std::string_view name,
                              json::Value schema) const override;
  std::vector<ToolDescriptor> tool_descriptors(const ir::Request& request) const override;
  void retain_tools(ir::Request& request, const std::vector<bool>& keep) const override;
  void truncate_tool_descriptions(ir::Request& request, uint64_t max_chars) const override;
  std::optional<std::string> answer_text(const json::Value& response) const override;
  void downscale_images(ir::Request& request) const override;
};

}  // namespace quarnex_core::provider

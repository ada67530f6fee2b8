/*
 * Compacts the `tools` array in place with a read index and a write index, keeping the surviving
 * tools in their original order.
 */
#include "provider/tool_retention.h"

#include <utility>

namespace quarnex_core::provider {

void retain_tools_array(ir::Request& request, const std::vector<bool>& keep) {
  json::Value* tools = request.body.get("tools");
  if (tools == nullptr || !tools->is_array()) return;
  json::Array& items = tools->as_array();
  size_t write = 0;
  for (size_t p = 0; p < items.size(); ++p) {
    // Mask entries refer to original positions. For example, keep {true, false} on three tools
    // keeps tools 0 and 2.
    if (p < keep.size() && !keep[p]) continue;
    if (write != p) items[write] = std::move(items[p]);
    ++write;
  }
  items.resize(write);
}

}  // namespace quarnex_core::provider

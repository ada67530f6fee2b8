// Anthropic adapter. Besides addressing content it is the one adapter that places
// prompt-cache breakpoints: at most three {"type":"ephemeral"} markers, on the last
// tool, the end of the system prompt and the end of the last message, and none at all
// when the caller already placed a `cache_control` anywhere.
#include "provider/anthropic.h"

#include "json/pointer.h"
#include "media/media.h"
#include "provider/adapter_support.h"
#include "provider/addressing.h"
#include "provider/frozen_prefix.h"
#include "provider/stop_sequence.h"
#include "provider/tool_retention.h"
#include "provider/truncate.h"

namespace quarnex_core::provider {
namespace {

// Adapter for Anthropic Messages bodies; it has no fields, so the single const instance at the end
// of the file serves every call.
class AnthropicProvider final : public Provider {
 public:
  quarnex_core::Provider kind() const override;
  std::vector<std::string> content_text_pointers(const ir::Request& request) const override;
  std::optional<Role> role_at(const ir::Request& request, std::string_view pointer) const override;
  void set_max_tokens(ir::Request& request, uint64_t count) const override;
  std::optional<uint64_t> max_tokens(const ir::Request& request) const override;
  void add_stop_sequence(ir::Request& request, std::string_view text) const override;
  void add_system_instruction(ir::Request& request, std::string_view text) const override;
  void bind_structured_output(ir::Request& request, std::string_view name, json::Value schema) const override;
  void set_cache_breakpoints(ir::Request& request, uint64_t count) const override;
  std::vector<ToolDescriptor> tool_descriptors(const ir::Request& request) const override;
  void retain_tools(ir::Request& request, const std::vector<bool>& keep) const override;
  void truncate_tool_descriptions(ir::Request& request, uint64_t max_chars) const override;
  std::optional<std::string> answer_text(const json::Value& response) const override;
  void downscale_images(ir::Request& request) const override;
};

using support::array_member;
using support::body_object;
using support::list_item;
using support::role_member;
using support::string_is;
using support::string_member;

// Builds the {"type":"ephemeral"} marker that each cache breakpoint carries; a new object each
// call, because each marker is moved into its own block.
json::Object ephemeral() {
  json::Object marker;
  marker.set("type", "ephemeral");
  return marker;
}

// A plain text content block; marked_text_blocks adds cache_control to it when the block must
// carry a breakpoint.
json::Object text_block(json::Value text) {
  json::Object block;
  block.set("type", "text");
  block.set("text", std::move(text));
  return block;
}

// [{"type":"text","text":text,"cache_control":{"type":"ephemeral"}}]
json::Value marked_text_blocks(json::Value text) {
  json::Object block = text_block(std::move(text));
  block.set("cache_control", ephemeral());
  json::Array blocks;
  blocks.emplace_back(std::move(block));
  return json::Value(std::move(blocks));
}

// Marks the last element of a non-empty array when it is an object; whether it did.
bool mark_last(json::Value& list) {
  // An empty array, a non-array or a last element that is not an object is left untouched and
  // reports false; set_cache_breakpoints uses that result to learn whether the tools got a marker.
  if (!list.is_array() || list.as_array().empty()) return false;
  json::Value& last = list.as_array().back();
  if (!last.is_object()) return false;
  last.as_object().set("cache_control", ephemeral());
  return true;
}

// Fits a base64 image block's data under the Anthropic cap; other blocks are left.
void fit_image_block(json::Value& block, media::FitBudget& budget) {
  // Only image blocks whose source type is "base64" carry inline data to shrink; image blocks with
  // any other source type return unchanged.
  if (!string_is(block, "type", "image")) return;
  const json::Value* source_type = json::resolve(block, "/source/type");
  if (source_type == nullptr || !source_type->is_string() || source_type->as_string() != "base64") {
    return;
  }
  json::Value* data = json::resolve(block, "/source/data");
  if (data == nullptr || !data->is_string()) return;
  // The data is replaced only when fit_to_cap returns a value; otherwise the original string stays
  // in place.
  if (auto fitted = media::fit_to_cap(data->as_string(), media::ANTHROPIC_CAP, budget)) {
    data->as_string() = std::move(*fitted);
  }
}

}  // namespace

quarnex_core::Provider AnthropicProvider::kind() const { return quarnex_core::Provider::Anthropic; }

// Pointers come out in document order: system texts first, then message texts. A string system is
// addressed whole as "/system". An array system is addressed only at its text blocks with a string
// text, e.g. block 2 gives "/system/2/text". Other blocks, and a system of any other type, give no
// pointer.
std::vector<std::string> AnthropicProvider::content_text_pointers(const ir::Request& request) const {
  std::vector<std::string> out;
  const json::Object* body = body_object(request);
  if (body == nullptr) return out;
  if (const json::Value* system = body->find("system")) {
    if (system->is_string()) {
      out.emplace_back("/system");
    } else if (system->is_array()) {
      const json::Array& blocks = system->as_array();
      for (size_t i = 0; i < blocks.size(); ++i) {
        if (!string_is(blocks[i], "type", "text") || !string_member(blocks[i], "text")) continue;
        std::string p = "/system";
        json::append_index(p, i);
        p += "/text";
        out.push_back(std::move(p));
      }
    }
  }
  if (const json::Value* messages = body->find("messages")) message_text_pointers(*messages, out);
  return out;
}

// The pointer's turn number indexes `messages`, and the role is whatever role_member reads from
// that message; a pointer with no turn, such as a system text, has no role.
std::optional<Role> AnthropicProvider::role_at(const ir::Request& request, std::string_view pointer) const {
  std::optional<uint64_t> index = turn_index(pointer);
  if (!index) return std::nullopt;
  return role_member(list_item(request.body, "messages", *index));
}

void AnthropicProvider::set_max_tokens(ir::Request& request, uint64_t count) const {
  // Overwrites any existing max_tokens with the number; a body that is not an object is left as
  // is.
  if (json::Object* body = body_object(request)) body->set("max_tokens", json::Value::number(count));
}

std::optional<uint64_t> AnthropicProvider::max_tokens(const ir::Request& request) const {
  // Reads through unsigned_count, so values such as 10.0, -5 or a string give nothing.
  return unsigned_count(request.body.get("max_tokens"));
}

void AnthropicProvider::add_stop_sequence(ir::Request& request, std::string_view text) const {
  append_stop(request.body, "stop_sequences", text);
}

// A string system gets the text after a blank line. An array gets a new text block, so the
// existing blocks and any cache_control on them keep their places. A missing system, or one of any
// other type, is replaced by the plain text.
void AnthropicProvider::add_system_instruction(ir::Request& request, std::string_view text) const {
  json::Object* body = body_object(request);
  if (body == nullptr) return;
  json::Value* system = body->find("system");
  if (system != nullptr && system->is_string()) {
    system->as_string().append("\n\n").append(text);
  } else if (system != nullptr && system->is_array()) {
    system->as_array().emplace_back(text_block(json::Value(text)));
  } else {
    body->set("system", json::Value(text));
  }
}

// Routes the answer through a tool: the schema becomes the input_schema of a new tool named
// `name`, appended to `tools` or replacing a `tools` that is not an array. tool_choice is then set
// to that tool by name.
void AnthropicProvider::bind_structured_output(ir::Request& request, std::string_view name, json::Value schema) const {
  json::Object* body = body_object(request);
  if (body == nullptr) return;
  json::Object tool;
  tool.set("name", json::Value(name));
  tool.set("description", "Return the result via this tool.");
  tool.set("input_schema", std::move(schema));
  json::Value* tools = body->find("tools");
  if (tools != nullptr && tools->is_array()) {
    tools->as_array().emplace_back(std::move(tool));
  } else {
    json::Array one;
    one.emplace_back(std::move(tool));
    body->set("tools", json::Value(std::move(one)));
  }
  json::Object choice;
  choice.set("type", "tool");
  choice.set("name", json::Value(name));
  body->set("tool_choice", std::move(choice));
}

// Breakpoints are placed in the order tools, system, last message. A body that already holds any
// cache_control is left alone, so caller-chosen breakpoints are not added to. A zero budget places
// none.
void AnthropicProvider::set_cache_breakpoints(ir::Request& request, uint64_t budget) const {
  json::Object* body = body_object(request);
  if (body == nullptr || budget == 0 || has_cache_control(request.body)) return;

  json::Value* tools = body->find("tools");
  // A budget of one stops after the tool marker, but only when a tool was actually marked. With no
  // markable last tool, or with a larger budget, the system prompt and the last message are marked
  // too.
  if (tools != nullptr && mark_last(*tools) && budget == 1) return;

  // A string system is rewritten as one marked text block, because a bare string cannot hold
  // cache_control; an array system gets its last block marked, and any other type is left
  // unmarked.
  if (json::Value* system = body->find("system")) {
    if (system->is_string()) {
      *system = marked_text_blocks(json::Value(std::move(system->as_string())));
    } else {
      mark_last(*system);
    }
  }

  json::Value* messages = body->find("messages");
  // A conversation of fewer than two messages gets no message marker.
  if (messages == nullptr || !messages->is_array() || messages->as_array().size() < 2) return;
  // Only the last message's content is marked; a string content becomes one marked text block, as
  // the system prompt does above.
  json::Value* content = messages->as_array().back().get("content");
  if (content == nullptr) return;
  if (content->is_string()) {
    *content = marked_text_blocks(json::Value(std::move(content->as_string())));
  } else {
    mark_last(*content);
  }
}

// One descriptor per `tools` element, in array order, including elements without a name or
// description, whose fields stay default; a missing or non-array `tools` gives none.
std::vector<ToolDescriptor> AnthropicProvider::tool_descriptors(const ir::Request& request) const {
  std::vector<ToolDescriptor> out;
  const json::Value* tools = array_member(request.body, "tools");
  if (tools == nullptr) return out;
  for (const json::Value& tool : tools->as_array()) {
    ToolDescriptor d;
    if (const json::Value* name = string_member(tool, "name")) d.name = name->as_string();
    if (const json::Value* text = string_member(tool, "description")) {
      d.description = text->as_string();
    }
    out.push_back(std::move(d));
  }
  return out;
}

void AnthropicProvider::retain_tools(ir::Request& request, const std::vector<bool>& keep) const {
  retain_tools_array(request, keep);
}

// Each tool's string description is passed to truncate_chars with max_chars; tools without a
// string description are untouched.
void AnthropicProvider::truncate_tool_descriptions(ir::Request& request, uint64_t max_chars) const {
  json::Value* tools = array_member(request.body, "tools");
  if (tools == nullptr) return;
  for (json::Value& tool : tools->as_array()) {
    if (json::Value* text = string_member(tool, "description")) {
      truncate_chars(text->as_string(), max_chars);
    }
  }
}

// Joins the text blocks of the response content in order and skips every other block type; e.g.
// blocks "Hel" and "lo" give "Hello". An empty join (no text blocks, or only empty ones) gives
// nothing.
std::optional<std::string> AnthropicProvider::answer_text(const json::Value& response) const {
  const json::Value* content = array_member(response, "content");
  if (content == nullptr) return std::nullopt;
  std::string text;
  for (const json::Value& block : content->as_array()) {
    if (!string_is(block, "type", "text")) continue;
    if (const json::Value* t = string_member(block, "text")) text += t->as_string();
  }
  if (text.empty()) return std::nullopt;
  return text;
}

// Visits image blocks at the top level of each message's array content, and one level down inside
// tool_result blocks; string contents hold no blocks and are skipped. One FitBudget is passed to
// every fit_to_cap call of the request.
void AnthropicProvider::downscale_images(ir::Request& request) const {
  json::Value* messages = array_member(request.body, "messages");
  if (messages == nullptr) return;
  media::FitBudget budget;  // shared by every image of the request
  for (json::Value& message : messages->as_array()) {
    json::Value* content = array_member(message, "content");
    if (content == nullptr) continue;
    for (json::Value& block : content->as_array()) {
      if (!block.is_object()) continue;
      fit_image_block(block, budget);
      if (!string_is(block, "type", "tool_result")) continue;
      if (json::Value* inner = array_member(block, "content")) {
        for (json::Value& nested : inner->as_array()) fit_image_block(nested, budget);
      }
    }
  }
}

namespace {
const AnthropicProvider ADAPTER;
}  // namespace

const Provider& anthropic_adapter() { return ADAPTER; }

}  // namespace quarnex_core::provider

// OpenAI adapter: every operation first settles the shape (Chat Completions or
// Responses) by one rule, then works on that shape's keys in a single pass.
#include "provider/openai.h"

#include "json/pointer.h"
#include "json/print.h"
#include "media/media.h"
#include "provider/adapter_support.h"
#include "provider/addressing.h"
#include "provider/stop_sequence.h"
#include "provider/tool_retention.h"
#include "provider/truncate.h"

namespace quarnex_core::provider {
namespace {

// Holds no state. Each method reads the shape again through is_responses, so a body edited between
// calls is judged by its current keys. The one instance is ADAPTER below.
class OpenAiProvider final : public Provider {
 public:
  quarnex_core::Provider kind() const override;
  std::vector<std::string> content_text_pointers(const ir::Request& request) const override;
  std::optional<Role> role_at(const ir::Request& request, std::string_view pointer) const override;
  void set_max_tokens(ir::Request& request, uint64_t count) const override;
  std::optional<uint64_t> max_tokens(const ir::Request& request) const override;
  void add_stop_sequence(ir::Request& request, std::string_view text) const override;
  void add_system_instruction(ir::Request& request, std::string_view text) const override;
  void bind_structured_output(ir::Request& request, std::string_view name, json::Value schema) const override;
  void set_prompt_cache_key(ir::Request& request, std::string_view key) const override;
  std::vector<ToolDescriptor> tool_descriptors(const ir::Request& request) const override;
  void retain_tools(ir::Request& request, const std::vector<bool>& keep) const override;
  void truncate_tool_descriptions(ir::Request& request, uint64_t max_chars) const override;
  std::optional<std::string> answer_text(const json::Value& response) const override;
  void set_image_detail(ir::Request& request, std::string_view detail) const override;
  void downscale_images(ir::Request& request) const override;
};

using support::array_member;
using support::body_object;
using support::list_item;
using support::object_member;
using support::role_member;
using support::string_is;
using support::string_member;

// Responses when the body has `input` and no `messages`; Chat otherwise.
bool is_responses(const json::Object& body) { return body.contains("input") && !body.contains("messages"); }

// The turns whose content arrays hold parts: `messages` (Chat) or `input` (Responses).
json::Array* turns(ir::Request& request) {
  // The list is chosen by shape with no fallback. A body holding both `input` and `messages` uses
  // `messages`, and a missing or non-array list gives null.
  json::Object* body = body_object(request);
  if (body == nullptr) return nullptr;
  json::Value* list = body->find(is_responses(*body) ? "input" : "messages");
  return list != nullptr && list->is_array() ? &list->as_array() : nullptr;
}

// Calls `visit` on every object part of every turn whose "content" is an array.
template <typename Visit>
void for_each_content_part(ir::Request& request, Visit visit) {
  json::Array* list = turns(request);
  if (list == nullptr) return;
  for (json::Value& turn : *list) {
    json::Value* content = array_member(turn, "content");
    if (content == nullptr) continue;
    for (json::Value& part : content->as_array()) {
      // Non-object parts are skipped. `visit` gets a mutable reference, so it edits the request in
      // place.
      if (part.is_object()) visit(part);
    }
  }
}

// The pointer to instructions comes first, then those of the input. For example, an `output` of
// "ok" in item 0 typed function_call_output gives "/input/0/output". An item 1 with the content
// [input_image, {"type":"input_text","text":"hi"}] gives "/input/1/content/1/text". An
// object-valued output gives nothing.
void responses_text_pointers(const json::Object& body, std::vector<std::string>& out) {
  if (const json::Value* instructions = body.find("instructions"); instructions && instructions->is_string()) {
    out.emplace_back("/instructions");
  }
  const json::Value* input = body.find("input");
  if (input == nullptr) return;
  if (input->is_string()) {
    out.emplace_back("/input");
    return;
  }
  if (!input->is_array()) return;
  const json::Array& items = input->as_array();
  std::string p = "/input";
  for (size_t i = 0; i < items.size(); ++i) {
    const json::Value& item = items[i];
    if (!item.is_object()) continue;
    json::append_index(p, i);
    if (string_is(item, "type", "function_call")) {
      if (string_member(item, "arguments")) out.push_back(p + "/arguments");
    } else if (string_is(item, "type", "function_call_output")) {
      const json::Value* output = item.get("output");
      if (output != nullptr && output->is_array()) {
        // `p` grows by "/output" here, and string_leaf_pointers works on its own copy. The reset
        // at the end of the loop removes the segment.
        p += "/output";
        string_leaf_pointers(*output, p, out);
      } else if (output != nullptr && output->is_string()) {
        out.push_back(p + "/output");
      }
    } else if (const json::Value* content = item.get("content")) {
      if (content->is_string()) {
        out.push_back(p + "/content");
      } else if (content->is_array()) {
        const json::Array& parts = content->as_array();
        p += "/content";
        const size_t content_base = p.size();
        for (size_t j = 0; j < parts.size(); ++j) {
          const json::Value& part = parts[j];
          if (!part.is_object() || !string_member(part, "text")) continue;
          if (!string_is(part, "type", "text") && !string_is(part, "type", "input_text") &&
              !string_is(part, "type", "output_text")) {
            continue;
          }
          json::append_index(p, j);
          p += "/text";
          out.push_back(p);
          p.resize(content_base);
        }
      }
    }
    // 6 is the length of "/input", so the next item's index is appended to the bare prefix.
    p.resize(sizeof("/input") - 1);
  }
}

// Replaces a "data:" URI string with its fitted form when fitting yields one.
void fit_uri_in_place(json::Value* uri, media::FitBudget& budget) {
  // Only strings starting with "data:" are touched, so remote URLs stay as they are. When
  // fit_data_uri returns nothing, the string is left unchanged.
  if (uri == nullptr || !uri->is_string() || !uri->as_string().starts_with("data:")) return;
  if (auto fitted = media::fit_data_uri(uri->as_string(), budget)) uri->as_string() = std::move(*fitted);
}

}  // namespace

quarnex_core::Provider OpenAiProvider::kind() const { return quarnex_core::Provider::OpenAi; }

// Chat bodies share message_text_pointers with Anthropic. A Chat body without `messages` gives an
// empty list.
std::vector<std::string> OpenAiProvider::content_text_pointers(const ir::Request& request) const {
  std::vector<std::string> out;
  const json::Object* body = body_object(request);
  if (body == nullptr) return out;
  if (is_responses(*body)) {
    responses_text_pointers(*body, out);
  } else if (const json::Value* messages = body->find("messages")) {
    message_text_pointers(*messages, out);
  }
  return out;
}

// A pointer such as "/instructions" has no turn index and gives nothing. In Chat the message's
// role is returned as read, possibly nothing. In Responses, function_call and function_call_output
// items are Role::Tool, and items lacking a role default to User.
std::optional<Role> OpenAiProvider::role_at(const ir::Request& request, std::string_view pointer) const {
  const json::Object* body = body_object(request);
  if (body == nullptr) return std::nullopt;
  std::optional<uint64_t> index = turn_index(pointer);
  if (!index) return std::nullopt;
  const bool responses = is_responses(*body);
  const json::Value* turn = list_item(request.body, responses ? "input" : "messages", *index);
  if (turn == nullptr) return std::nullopt;
  if (!responses) return role_member(turn);
  if (string_is(*turn, "type", "function_call") || string_is(*turn, "type", "function_call_output")) {
    return Role::Tool;
  }
  return role_member(turn).value_or(Role::User);
}

void OpenAiProvider::set_max_tokens(ir::Request& request, uint64_t count) const {
  json::Object* body = body_object(request);
  if (body == nullptr) return;
  // In Chat, an existing legacy `max_tokens` is kept as the key; otherwise `max_completion_tokens`
  // is used. For example, {"max_tokens":100} with count 50 becomes {"max_tokens":50}, and any
  // earlier value is overwritten.
  std::string key = is_responses(*body)            ? "max_output_tokens"
                    : body->contains("max_tokens") ? "max_tokens"
                                                   : "max_completion_tokens";
  body->set(std::move(key), json::Value::number(count));
}

std::optional<uint64_t> OpenAiProvider::max_tokens(const ir::Request& request) const {
  const json::Object* body = body_object(request);
  if (body == nullptr) return std::nullopt;
  if (is_responses(*body)) return unsigned_count(body->find("max_output_tokens"));
  // Once `max_tokens` is present, a non-numeric value gives nothing instead of falling back to
  // `max_completion_tokens`.
  if (const json::Value* v = body->find("max_tokens")) return unsigned_count(v);
  return unsigned_count(body->find("max_completion_tokens"));
}

void OpenAiProvider::add_stop_sequence(ir::Request& request, std::string_view text) const {
  json::Object* body = body_object(request);
  // Responses bodies get no stop sequence. Chat bodies append to `stop` as append_stop does.
  if (body == nullptr || is_responses(*body)) return;
  append_stop(request.body, "stop", text);
}

void OpenAiProvider::add_system_instruction(ir::Request& request, std::string_view text) const {
  json::Object* body = body_object(request);
  if (body == nullptr) return;
  if (is_responses(*body)) {
    json::Value* instructions = body->find("instructions");
    // An empty, missing or non-string `instructions` is replaced by `text`. A non-empty string
    // gets "\n" and `text` appended.
    if (instructions != nullptr && instructions->is_string() && !instructions->as_string().empty()) {
      instructions->as_string().append("\n").append(text);
    } else {
      body->set("instructions", json::Value(text));
    }
    return;
  }
  json::Value* messages = body->find("messages");
  if (messages == nullptr || !messages->is_array()) return;
  json::Array& list = messages->as_array();
  // Only the first message is merged with. A system message at any later index is ignored, and a
  // new one is put at the front. A Chat body without a `messages` array is left unchanged.
  if (!list.empty() && list.front().is_object() && string_is(list.front(), "role", "system")) {
    json::Value* content = list.front().get("content");
    if (content != nullptr && content->is_string()) {
      content->as_string().append("\n").append(text);
    } else if (content != nullptr && content->is_array()) {
      json::Object part;
      part.set("type", "text");
      part.set("text", json::Value(text));
      content->as_array().emplace_back(std::move(part));
    } else {
      list.front().as_object().set("content", json::Value(text));
    }
    return;
  }
  json::Object system;
  system.set("role", "system");
  system.set("content", json::Value(text));
  // Inserting at the front shifts every turn by one, so pointers and turn indexes taken before
  // this call no longer address the same turns.
  list.insert(list.begin(), json::Value(std::move(system)));
}

// An existing `text` (Responses) or `response_format` (Chat) is replaced whole, so its other
// members are dropped. `strict` is always set to true. Responses keeps name and schema flat in
// text.format, while Chat nests them under json_schema.
void OpenAiProvider::bind_structured_output(ir::Request& request, std::string_view name, json::Value schema) const {
  json::Object* body = body_object(request);
  if (body == nullptr) return;
  if (is_responses(*body)) {
    json::Object format;
    format.set("type", "json_schema");
    format.set("name", json::Value(name));
    format.set("schema", std::move(schema));
    format.set("strict", true);
    json::Object text;
    text.set("format", std::move(format));
    body->set("text", std::move(text));
    return;
  }
  json::Object json_schema;
  json_schema.set("name", json::Value(name));
  json_schema.set("schema", std::move(schema));
  json_schema.set("strict", true);
  json::Object response_format;
  response_format.set("type", "json_schema");
  response_format.set("json_schema", std::move(json_schema));
  body->set("response_format", std::move(response_format));
}

void OpenAiProvider::set_prompt_cache_key(ir::Request& request, std::string_view key) const {
  json::Object* body = body_object(request);
  // An existing key is kept whatever its value, even a non-string.
  if (body == nullptr || body->contains("prompt_cache_key")) return;
  body->set("prompt_cache_key", json::Value(key));
}

std::vector<ToolDescriptor> OpenAiProvider::tool_descriptors(const ir::Request& request) const {
  std::vector<ToolDescriptor> out;
  const json::Value* tools = array_member(request.body, "tools");
  if (tools == nullptr) return out;
  // One descriptor is made per tools entry, even when name and description are missing. This keeps
  // descriptor indexes aligned with the `keep` mask that retain_tools applies to the same array.
  // Chat entries are read through `function`, and Responses entries at the top level.
  for (const json::Value& tool : tools->as_array()) {
    const json::Value* function = tool.get("function");
    const json::Value& d = function != nullptr ? *function : tool;
    ToolDescriptor descriptor;
    if (const json::Value* name = string_member(d, "name")) descriptor.name = name->as_string();
    if (const json::Value* text = string_member(d, "description")) {
      descriptor.description = text->as_string();
    }
    out.push_back(std::move(descriptor));
  }
  return out;
}

void OpenAiProvider::retain_tools(ir::Request& request, const std::vector<bool>& keep) const {
  // `keep` is indexed like tool_descriptors' result, since both walk the top-level `tools` array
  // one entry at a time.
  retain_tools_array(request, keep);
}

void OpenAiProvider::truncate_tool_descriptions(ir::Request& request, uint64_t max_chars) const {
  json::Value* tools = array_member(request.body, "tools");
  if (tools == nullptr) return;
  for (json::Value& tool : tools->as_array()) {
    if (!tool.is_object()) continue;
    json::Value* function = tool.get("function");
    // When `function` is an object, only its description is cut, and the top-level one is not.
    // Non-object tools are skipped.
    json::Value* target =
        function != nullptr && function->is_object() ? function->get("description") : tool.get("description");
    if (target != nullptr && target->is_string()) truncate_chars(target->as_string(), max_chars);
  }
}

std::optional<std::string> OpenAiProvider::answer_text(const json::Value& response) const {
  // The Chat first-choice string content is tried first, so an empty string "" is returned as is.
  // Next comes the first tool call's function as compact JSON, for example when content is null.
  if (const json::Value* content = json::resolve(response, "/choices/0/message/content");
      content && content->is_string()) {
    return content->as_string();
  }
  if (const json::Value* call = json::resolve(response, "/choices/0/message/tool_calls/0/function")) {
    return json::to_compact(*call);
  }
  const json::Value* output = array_member(response, "output");
  if (output == nullptr) return std::nullopt;
  std::string text;
  // Responses: the output_text parts of every message item are joined with no separator. Only when
  // that gives nothing is the first function_call item returned whole as compact JSON.
  for (const json::Value& item : output->as_array()) {
    if (!string_is(item, "type", "message")) continue;
    const json::Value* content = array_member(item, "content");
    if (content == nullptr) continue;
    for (const json::Value& part : content->as_array()) {
      if (!string_is(part, "type", "output_text")) continue;
      if (const json::Value* t = string_member(part, "text")) text += t->as_string();
    }
  }
  if (!text.empty()) return text;
  for (const json::Value& item : output->as_array()) {
    if (string_is(item, "type", "function_call")) return json::to_compact(item);
  }
  return std::nullopt;
}

void OpenAiProvider::set_image_detail(ir::Request& request, std::string_view detail) const {
  // An input_image part gets `detail` on itself, and an image_url part gets it inside its
  // image_url object. Any existing detail is overwritten.
  for_each_content_part(request, [&](json::Value& part) {
    if (string_is(part, "type", "input_image")) {
      part.as_object().set("detail", json::Value(detail));
    } else if (string_is(part, "type", "image_url")) {
      if (json::Value* image_url = object_member(part, "image_url")) {
        image_url->as_object().set("detail", json::Value(detail));
      }
    }
  });
}

void OpenAiProvider::downscale_images(ir::Request& request) const {
  media::FitBudget budget;  // shared by every image of the request
  // Each part is tried in two ways: a Chat image_url object's `url`, and, for input_image parts, a
  // string `image_url`. Parts are visited in turn and part order.
  for_each_content_part(request, [&budget](json::Value& part) {
    fit_uri_in_place(json::resolve(part, "/image_url/url"), budget);
    if (string_is(part, "type", "input_image")) fit_uri_in_place(string_member(part, "image_url"), budget);
  });
}

namespace {
// The single instance returned by openai_adapter.
const OpenAiProvider ADAPTER;
}  // namespace

const Provider& openai_adapter() { return ADAPTER; }

}  // namespace quarnex_core::provider

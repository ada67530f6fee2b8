// Google adapter. Bodies spell their top-level keys in camelCase or snake_case; the
// adapter reads both and writes into whichever container is present (creating the
// camelCase one when neither is), always with camelCase member names inside it.
// Tools are seen flattened: one descriptor, and one keep-mask entry, per function
// declaration across all `tools` entries.
#include "provider/google.h"

#include <vector>

#include "json/pointer.h"
#include "media/media.h"
#include "provider/adapter_support.h"
#include "provider/addressing.h"
#include "provider/truncate.h"

namespace quarnex_core::provider {
namespace {

// Adapter for Google bodies with `contents`, a system instruction and `generationConfig`; it has
// no fields, so the single const instance at the end of the file is shared.
class GoogleProvider final : public Provider {
 public:
  quarnex_core::Provider kind() const override;
  std::vector<std::string> content_text_pointers(const ir::Request& request) const override;
  std::optional<Role> role_at(const ir::Request& request, std::string_view pointer) const override;
  void set_max_tokens(ir::Request& request, uint64_t count) const override;
  std::optional<uint64_t> max_tokens(const ir::Request& request) const override;
  void add_stop_sequence(ir::Request& request, std::string_view text) const override;
  void add_system_instruction(ir::Request& request, std::string_view text) const override;
  void bind_structured_output(ir::Request& request, std::string_view name, json::Value schema) const override;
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
using support::string_member;

// The key of the system instruction: the one present, camelCase first.
std::string_view system_key(const json::Object& body) {
  // When both spellings are present, camelCase wins. With neither present, the camelCase key is
  // returned, so a new instruction is created under that key.
  if (body.contains("systemInstruction")) return "systemInstruction";
  if (body.contains("system_instruction")) return "system_instruction";
  return "systemInstruction";
}

// The generation config, snake_case first; created as an empty camelCase object at
// the end of the body when neither spelling is present. Nullptr when the body is not
// an object or the config present is not an object.
json::Object* config_object(ir::Request& request) {
  json::Object* body = body_object(request);
  if (body == nullptr) return nullptr;
  json::Value* config = body->find("generation_config");
  if (config == nullptr) config = body->find("generationConfig");
  // Each caller that gets a config writes into it right away (max tokens, a stop sequence or the
  // schema), so the created object does not stay empty.
  if (config == nullptr) config = &body->set("generationConfig", json::Object());
  return config->is_object() ? &config->as_object() : nullptr;
}

// Calls `visit` on every tool entry's `functionDeclarations` array.
template <typename Value, typename Visit>
void for_each_declarations(Value& body, Visit visit) {
  // Tool entries without a functionDeclarations array are skipped. Arrays are visited entry by
  // entry in document order, and the flattened positions used by tool_descriptors and retain_tools
  // come from this order.
  auto* tools = array_member(body, "tools");
  if (tools == nullptr) return;
  for (auto& tool : tools->as_array()) {
    if (auto* declarations = array_member(tool, "functionDeclarations")) visit(*declarations);
  }
}

}  // namespace

quarnex_core::Provider GoogleProvider::kind() const { return quarnex_core::Provider::Google; }

std::vector<std::string> GoogleProvider::content_text_pointers(const ir::Request& request) const {
  std::vector<std::string> out;
  const json::Object* body = body_object(request);
  if (body == nullptr) return out;

  // Only the first spelling present is read, camelCase first. The loop breaks even when that value
  // has no parts array, so the other spelling is then never consulted.
  for (std::string_view key : {"systemInstruction", "system_instruction"}) {
    const json::Value* system = body->find(key);
    if (system == nullptr) continue;
    if (const json::Value* parts = array_member(*system, "parts")) {
      const json::Array& list = parts->as_array();
      for (size_t j = 0; j < list.size(); ++j) {
        if (!string_member(list[j], "text")) continue;
        std::string p = "/";
        p.append(key).append("/parts");
        json::append_index(p, j);
        p += "/text";
        out.push_back(std::move(p));
      }
    }
    break;
  }

  const json::Value* contents = body->find("contents");
  if (contents == nullptr || !contents->is_array()) return out;
  const json::Array& entries = contents->as_array();
  // One path buffer is extended and cut back with resize rather than rebuilt for each pointer;
  // each resize restores the prefix that the next append expects.
  std::string p = "/contents";
  for (size_t i = 0; i < entries.size(); ++i) {
    const json::Value* parts = array_member(entries[i], "parts");
    // Skipping here happens before any append, so the buffer is still exactly "/contents" for the
    // next entry.
    if (parts == nullptr) continue;
    json::append_index(p, i);
    p += "/parts";
    const size_t parts_base = p.size();
    const json::Array& list = parts->as_array();
    for (size_t j = 0; j < list.size(); ++j) {
      const json::Value& part = list[j];
      json::append_index(p, j);
      const size_t part_base = p.size();
      // A part can yield several pointers: its text, and every string leaf under
      // functionResponse/response and functionCall/args. E.g. a text in part 1 of entry 0 gives
      // "/contents/0/parts/1/text".
      if (string_member(part, "text")) out.push_back(p + "/text");
      if (const json::Value* response = json::resolve(part, "/functionResponse/response")) {
        p += "/functionResponse/response";
        string_leaf_pointers(*response, p, out);
        p.resize(part_base);
      }
      if (const json::Value* args = json::resolve(part, "/functionCall/args")) {
        p += "/functionCall/args";
        string_leaf_pointers(*args, p, out);
        p.resize(part_base);
      }
      p.resize(parts_base);
    }
    // sizeof counts the terminating NUL, hence the minus one, which leaves exactly "/contents".
    p.resize(sizeof("/contents") - 1);
  }
  return out;
}

// The pointer's turn number indexes `contents`; system instruction pointers have no turn and so no
// role.
std::optional<Role> GoogleProvider::role_at(const ir::Request& request, std::string_view pointer) const {
  std::optional<uint64_t> index = turn_index(pointer);
  if (!index) return std::nullopt;
  return role_member(list_item(request.body, "contents", *index));
}

void GoogleProvider::set_max_tokens(ir::Request& request, uint64_t count) const {
  if (json::Object* config = config_object(request)) {
    config->set("maxOutputTokens", json::Value::number(count));
  }
}

// The first spelling that resolves decides, even when its value is not a usable count. E.g. a
// string generationConfig.maxOutputTokens gives nothing without trying the snake_case spellings.
std::optional<uint64_t> GoogleProvider::max_tokens(const ir::Request& request) const {
  for (std::string_view pointer : {"/generationConfig/maxOutputTokens", "/generation_config/maxOutputTokens",
                                   "/generation_config/max_output_tokens"}) {
    if (const json::Value* v = json::resolve(request.body, pointer)) return unsigned_count(v);
  }
  return std::nullopt;
}

// A stopSequences that is missing or not an array is replaced by a one-element array holding the
// text.
void GoogleProvider::add_stop_sequence(ir::Request& request, std::string_view text) const {
  json::Object* config = config_object(request);
  if (config == nullptr) return;
  json::Value* stops = config->find("stopSequences");
  if (stops != nullptr && stops->is_array()) {
    stops->as_array().emplace_back(text);
    return;
  }
  json::Array one;
  one.emplace_back(text);
  config->set("stopSequences", json::Value(std::move(one)));
}

// Appends a text part to the existing instruction's parts. When the instruction is absent or has
// no parts array, it is replaced by a new {"parts":[{"text":...}]} under the key that system_key
// chose.
void GoogleProvider::add_system_instruction(ir::Request& request, std::string_view text) const {
  json::Object* body = body_object(request);
  if (body == nullptr) return;
  const std::string_view key = system_key(*body);
  json::Object part;
  part.set("text", json::Value(text));
  json::Value* system = body->find(key);
  if (system != nullptr) {
    if (json::Value* parts = array_member(*system, "parts")) {
      parts->as_array().emplace_back(std::move(part));
      return;
    }
  }
  json::Array parts;
  parts.emplace_back(std::move(part));
  json::Object instruction;
  instruction.set("parts", json::Value(std::move(parts)));
  body->set(std::string(key), std::move(instruction));
}

// Binds the schema through the generation config: responseMimeType is set to application/json, and
// responseSchema replaces any earlier schema.
void GoogleProvider::bind_structured_output(ir::Request& request, std::string_view name, json::Value schema) const {
  json::Object* config = config_object(request);
  if (config == nullptr) return;
  config->set("responseMimeType", "application/json");
  config->set("responseSchema", std::move(schema));
}

// Descriptors are flattened across all tools entries, so position k is the k-th declaration
// overall. E.g. entries holding 2 and 3 declarations give positions 0 to 4, which is the numbering
// retain_tools uses for keep.
std::vector<ToolDescriptor> GoogleProvider::tool_descriptors(const ir::Request& request) const {
  std::vector<ToolDescriptor> out;
  for_each_declarations(request.body, [&](const json::Value& declarations) {
    for (const json::Value& declaration : declarations.as_array()) {
      ToolDescriptor d;
      if (const json::Value* name = string_member(declaration, "name")) d.name = name->as_string();
      if (const json::Value* text = string_member(declaration, "description")) {
        d.description = text->as_string();
      }
      out.push_back(std::move(d));
    }
  });
  return out;
}

void GoogleProvider::retain_tools(ir::Request& request, const std::vector<bool>& keep) const {
  json::Value* tools = array_member(request.body, "tools");
  if (tools == nullptr) return;
  // r is the flattened position of the current array's first declaration; it advances by the
  // array's length as it was before compaction.
  size_t r = 0;
  for_each_declarations(request.body, [&](json::Value& declarations) {
    json::Array& list = declarations.as_array();
    const size_t n = list.size();
    size_t write = 0;
    for (size_t l = 0; l < n; ++l) {
      const size_t position = r + l;
      // Only an explicit false drops a declaration, and positions past the end of keep are kept.
      // E.g. keep {true,false} over declarations a, b, c keeps a and c.
      if (position < keep.size() && !keep[position]) continue;
      // Survivors are moved forward in place, and the erase below cuts off the tail.
      if (write != l) list[write] = std::move(list[l]);
      ++write;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(write), list.end());
    r += n;
  });
  json::Array& entries = tools->as_array();
  // Removes tool entries whose functionDeclarations array is now empty, including any that were
  // empty already; entries with no such array stay.
  std::erase_if(entries, [](const json::Value& tool) {
    const json::Value* declarations = array_member(tool, "functionDeclarations");
    return declarations != nullptr && declarations->as_array().empty();
  });
}

void GoogleProvider::truncate_tool_descriptions(ir::Request& request, uint64_t max_chars) const {
  for_each_declarations(request.body, [&](json::Value& declarations) {
    for (json::Value& declaration : declarations.as_array()) {
      if (json::Value* text = string_member(declaration, "description")) {
        truncate_chars(text->as_string(), max_chars);
      }
    }
  });
}

std::optional<std::string> GoogleProvider::answer_text(const json::Value& response) const {
  // Reads only the first candidate. Its text parts are joined in order, and an empty join gives
  // nothing.
  const json::Value* parts = json::resolve(response, "/candidates/0/content/parts");
  if (parts == nullptr || !parts->is_array()) return std::nullopt;
  std::string text;
  for (const json::Value& part : parts->as_array()) {
    if (const json::Value* t = string_member(part, "text")) text += t->as_string();
  }
  if (text.empty()) return std::nullopt;
  return text;
}

// Image data is read from inlineData first, then from inline_data. Each string data is fitted
// under GOOGLE_CAP, with one FitBudget for the whole request; parts without data are skipped.
void GoogleProvider::downscale_images(ir::Request& request) const {
  json::Value* contents = array_member(request.body, "contents");
  if (contents == nullptr) return;
  media::FitBudget budget;  // shared by every image of the request
  for (json::Value& entry : contents->as_array()) {
    json::Value* parts = array_member(entry, "parts");
    if (parts == nullptr) continue;
    for (json::Value& part : parts->as_array()) {
      json::Value* data = json::resolve(part, "/inlineData/data");
      if (data == nullptr) data = json::resolve(part, "/inline_data/data");
      if (data == nullptr || !data->is_string()) continue;
      if (auto fitted = media::fit_to_cap(data->as_string(), media::GOOGLE_CAP, budget)) {
        data->as_string() = std::move(*fitted);
      }
    }
  }
}

namespace {
const GoogleProvider ADAPTER;
}  // namespace

const Provider& google_adapter() { return ADAPTER; }

}  // namespace quarnex_core::provider

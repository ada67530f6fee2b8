// Content addressing shared by the adapters and the stages.
//
// Pointers are built by appending to one string per walk and copying it out when a
// text is found, so listing the pointers of a body costs time linear in its size.
// The recursive walks (string leaves) are bounded by the parser's nesting limit.
// Pointers are read token by token and only as far as a question needs, so a
// malformed tail beyond that point does not change the answer.
#include "provider/addressing.h"

#include <initializer_list>

#include "json/pointer.h"
#include "provider/adapter_support.h"

namespace quarnex_core::provider {
namespace {

using support::string_is;

constexpr std::string_view kTurnLists[] = {"messages", "input", "contents"};

// Pointers of one block of a message's content array; `p` is the block's pointer.
void content_block_pointers(const json::Value& block, std::string& p, std::vector<std::string>& out) {
  const json::Value* type = block.get("type");
  if (type == nullptr || !type->is_string()) return;
  const std::string& t = type->as_string();
  const size_t base = p.size();
  if (t == "text") {
    const json::Value* text = block.get("text");
    if (text != nullptr && text->is_string()) out.push_back(p + "/text");
  } else if (t == "tool_use") {
    if (const json::Value* input = block.get("input")) {
      p += "/input";
      string_leaf_pointers(*input, p, out);
    }
  } else if (t == "document") {
    const json::Value* media_type = json::resolve(block, "/source/media_type");
    if (media_type != nullptr && media_type->is_string() && !media_type->as_string().starts_with("text/")) {
      return;
    }
    const json::Value* data = json::resolve(block, "/source/data");
    if (data != nullptr && data->is_string()) out.push_back(p + "/source/data");
  } else if (t == "tool_result") {
    const json::Value* content = block.get("content");
    if (content == nullptr) return;
    p += "/content";
    if (content->is_string()) {
      out.push_back(p);
    } else if (content->is_array()) {
      const json::Array& parts = content->as_array();
      const size_t content_base = p.size();
      for (size_t k = 0; k < parts.size(); ++k) {
        const json::Value& part = parts[k];
        if (!part.is_object() || !string_is(part, "type", "text")) continue;
        const json::Value* text = part.get("text");
        if (text == nullptr || !text->is_string()) continue;
        json::append_index(p, k);
        p += "/text";
        out.push_back(p);
        p.resize(content_base);
      }
    }
  }
  p.resize(base);
}

// The pointer of a turn's member: "/<list>/<turn>/<member>".
std::string turn_member_pointer(std::string_view list, std::string_view turn, std::string_view member) {
  std::string p;
  json::append_token(p, list);
  json::append_token(p, turn);
  json::append_token(p, member);
  return p;
}

bool string_member_is(const ir::Request& request, const std::string& pointer,
                      std::initializer_list<std::string_view> values) {
  const json::Value* v = json::resolve(request.body, pointer);
  if (v == nullptr || !v->is_string()) return false;
  for (std::string_view value : values) {
    if (v->as_string() == value) return true;
  }
  return false;
}

// OpenAI tool results are whole turns: the content of a Chat message whose role is
// "tool" (or the older "function"), and the output of a Responses function_call_output
// item.
bool is_openai_tool_turn(const ir::Request& request, std::string_view pointer) {
  json::PointerTokens reader(pointer);
  std::string list;
  std::string turn;
  std::string member;
  if (!reader.next(list) || (list != "messages" && list != "input")) return false;
  if (!reader.next(turn) || !reader.next(member)) return false;
  if (list == "messages") {
    return member == "content" &&
           string_member_is(request, turn_member_pointer(list, turn, "role"), {"tool", "function"});
  }
  return member == "output" &&
         string_member_is(request, turn_member_pointer(list, turn, "type"), {"function_call_output"});
}

// A pointer into a turn's block: "/messages/2/content/1/text" reads as the list
// "messages", turn "2", container "content", block "1", and the tokens after the block
// left in `reader`. The block token is read only by `read_block`.
struct BlockPath {
  std::string list;
  std::string turn;
  std::string container;
  json::PointerTokens reader{""};

  // Reads the block token; false when it is malformed.
  bool read_block(std::string& block) { return reader.next(block); }

  std::string block_pointer(std::string_view block) const {
    std::string p = turn_member_pointer(list, turn, container);
    json::append_token(p, block);
    return p;
  }
};

// The list, turn and container of a pointer with at least one token after the
// container, into "messages" or "contents"; nothing otherwise.
std::optional<BlockPath> block_path(std::string_view pointer) {
  BlockPath path;
  path.reader = json::PointerTokens(pointer);
  if (!path.reader.next(path.list) || (path.list != "messages" && path.list != "contents")) {
    return std::nullopt;
  }
  if (!path.reader.next(path.turn) || !path.reader.next(path.container)) return std::nullopt;
  if (path.reader.rest().empty()) return std::nullopt;
  return path;
}

bool block_type_is(const ir::Request& request, BlockPath& path, std::string_view type) {
  std::string block;
  if (!path.read_block(block)) return false;
  const json::Value* t = json::resolve(request.body, path.block_pointer(block) + "/type");
  return t != nullptr && t->is_string() && t->as_string() == type;
}

}  // namespace

std::optional<uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<uint64_t> unsigned_count(const json::Value* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return parse_unsigned(value->number_text());
}

std::optional<uint64_t> turn_index(std::string_view pointer) {
  json::PointerTokens reader(pointer);
  std::string token;
  if (!reader.next(token)) return std::nullopt;
  for (std::string_view list : kTurnLists) {
    if (token != list) continue;
    if (!reader.next(token)) return std::nullopt;
    return parse_unsigned(token);
  }
  return std::nullopt;
}

bool is_tool_result_ptr(const ir::Request& request, std::string_view pointer) {
  if (pointer.size() < 10) return false;
  if (is_openai_tool_turn(request, pointer)) return true;
  std::optional<BlockPath> path = block_path(pointer);
  if (!path) return false;
  if (path->list == "messages") {
    return path->container == "content" && block_type_is(request, *path, "tool_result");
  }
  std::string block;
  if (path->container != "parts" || !path->read_block(block)) return false;
  return json::resolve(request.body, path->block_pointer(block) + "/functionResponse") != nullptr;
}

bool is_tool_call_ptr(const ir::Request& request, std::string_view pointer) {
  json::PointerTokens reader(pointer);
  std::string list;
  std::string turn;
  if (reader.next(list) && list == "input") {
    if (!reader.next(turn) || reader.rest().empty()) return false;
    std::string item_pointer;
    json::append_token(item_pointer, list);
    json::append_token(item_pointer, turn);
    const json::Value* item = json::resolve(request.body, item_pointer);
    return item != nullptr && item->is_object() && string_is(*item, "type", "function_call");
  }
  std::optional<BlockPath> path = block_path(pointer);
  if (!path) return false;
  if (path->list == "messages") {
    if (path->container == "tool_calls") return true;
    return path->container == "content" && block_type_is(request, *path, "tool_use");
  }
  std::string block;
  std::string member;
  return path->container == "parts" && path->read_block(block) && path->reader.next(member) && member == "functionCall";
}

bool is_system_text_ptr(std::string_view pointer) {
  return pointer.starts_with("/system") || pointer.starts_with("/instructions");
}

void message_text_pointers(const json::Value& messages, std::vector<std::string>& out) {
  if (!messages.is_array()) return;
  const json::Array& items = messages.as_array();
  std::string p = "/messages";
  for (size_t i = 0; i < items.size(); ++i) {
    const json::Value& message = items[i];
    if (!message.is_object()) continue;
    json::append_index(p, i);
    const size_t message_base = p.size();
    if (const json::Value* content = message.get("content")) {
      if (content->is_string()) {
        out.push_back(p + "/content");
      } else if (content->is_array()) {
        const json::Array& blocks = content->as_array();
        p += "/content";
        const size_t content_base = p.size();
        for (size_t j = 0; j < blocks.size(); ++j) {
          if (!blocks[j].is_object()) continue;
          json::append_index(p, j);
          content_block_pointers(blocks[j], p, out);
          p.resize(content_base);
        }
        p.resize(message_base);
      }
    }
    if (const json::Value* calls = message.get("tool_calls"); calls && calls->is_array()) {
      const json::Array& list = calls->as_array();
      p += "/tool_calls";
      const size_t calls_base = p.size();
      for (size_t k = 0; k < list.size(); ++k) {
        const json::Value* arguments = json::resolve(list[k], "/function/arguments");
        if (arguments == nullptr || !arguments->is_string()) continue;
        json::append_index(p, k);
        p += "/function/arguments";
        out.push_back(p);
        p.resize(calls_base);
      }
    }
    p.resize(sizeof("/messages") - 1);
  }
}

namespace {

void string_leaves(const json::Value& value, std::string& p, std::vector<std::string>& out) {
  const size_t base = p.size();
  switch (value.type()) {
    case json::Type::String:
      out.push_back(p);
      return;
    case json::Type::Array: {
      const json::Array& items = value.as_array();
      for (size_t k = 0; k < items.size(); ++k) {
        json::append_index(p, k);
        string_leaves(items[k], p, out);
        p.resize(base);
      }
      return;
    }
    case json::Type::Object:
      for (const json::Member& m : value.as_object()) {
        json::append_token(p, m.key);
        string_leaves(m.value, p, out);
        p.resize(base);
      }
      return;
    default:
      return;
  }
}

}  // namespace

void string_leaf_pointers(const json::Value& value, std::string_view prefix, std::vector<std::string>& out) {
  std::string p(prefix);
  string_leaves(value, p, out);
}

}  // namespace quarnex_core::provider

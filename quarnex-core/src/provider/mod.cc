// Shape detection and the addressing helpers shared by the adapters and the stages.
//
// Pointers are built by appending to one string per walk and copying it out when a
// text is found, so listing the pointers of a body costs time linear in its size.
// The recursive walks (string leaves) are bounded by the parser's nesting limit.
#include "provider/mod.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "json/pointer.h"

namespace quarnex_core::provider {
namespace {

// The turn-list prefixes tried in this order: `messages` (Chat Completions and Anthropic),
// Responses `input` and Google `contents`. Each ends in "/", so neither "/messages" alone nor
// "/messagesX/0" matches.
constexpr std::string_view kTurnPrefixes[] = {"/messages/", "/input/", "/contents/"};

// True only when the member exists, is a string and equals `want` exactly. A missing key or a
// value of another type, such as a number, gives false.
bool has_string(const json::Value& object, std::string_view key, std::string_view want) {
  const json::Value* v = object.get(key);
  return v != nullptr && v->is_string() && v->as_string() == want;
}

// Pointers of one block of a message's content array; `p` is the block's pointer.
void content_block_pointers(const json::Value& block, std::string& p,
                            std::vector<std::string>& out) {
  // A block without a string "type" yields nothing. `base` records the length of `p` so that every
  // branch that grows `p` is undone at the end, and the caller gets `p` back as it passed it.
  const json::Value* type = block.get("type");
  if (type == nullptr || !type->is_string()) return;
  const std::string& t = type->as_string();
  const size_t base = p.size();
  if (t == "text") {
    const json::Value* text = block.get("text");
    if (text != nullptr && text->is_string()) out.push_back(p + "/text");
  } else if (t == "tool_use") {
    // Every string anywhere inside `input` is listed. An input of {"q":"x","n":["y"]} in block
    // /messages/0/content/1 gives /messages/0/content/1/input/q and
    // /messages/0/content/1/input/n/0.
    if (const json::Value* input = block.get("input")) {
      p += "/input";
      string_leaf_pointers(*input, p, out);
    }
  } else if (t == "document") {
    // A document whose media_type is a string not starting with "text/", such as
    // "application/pdf", contributes nothing. A missing or non-string media_type still lets its
    // string data be listed.
    const json::Value* media_type = json::resolve(block, "/source/media_type");
    if (media_type != nullptr && media_type->is_string() &&
        !media_type->as_string().starts_with("text/")) {
      return;
    }
    const json::Value* data = json::resolve(block, "/source/data");
    if (data != nullptr && data->is_string()) out.push_back(p + "/source/data");
  } else if (t == "tool_result") {
    // A string content gives one pointer. An array gives only parts typed "text" with string text,
    // each at its own index: an image at 0 and text at 1 gives only .../content/1/text.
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
        if (!part.is_object() || !has_string(part, "type", "text")) continue;
        const json::Value* text = part.get("text");
        if (text == nullptr || !text->is_string()) continue;
        json::append_index(p, k);
        p += "/text";
        out.push_back(p);
        // Cutting back to `content_base` makes the next part's index replace this one instead of
        // being appended after "/text".
        p.resize(content_base);
      }
    }
  }
  p.resize(base);
}

}  // namespace

// Keys are checked in a fixed order: Google, then Anthropic, then OpenAI, and the first hit wins.
// A body holding both "system" and "contents" is therefore Google. A non-object body, or a Chat
// body whose messages only have user or assistant roles and no other hint, fails with
// DETECT_FAILURE.
Result<quarnex_core::Provider> detect(const json::Value& body) {
  if (!body.is_object()) return Error(std::string(DETECT_FAILURE));
  const json::Object& o = body.as_object();
  for (std::string_view key : {"contents", "systemInstruction", "system_instruction",
                               "generationConfig", "generation_config"}) {
    if (o.contains(key)) return quarnex_core::Provider::Google;
  }
  for (std::string_view key : {"system", "stop_sequences", "anthropic_version"}) {
    if (o.contains(key)) return quarnex_core::Provider::Anthropic;
  }
  // `input` alone is not enough to mark a Responses body. It must come with `instructions` or
  // `max_output_tokens`.
  if (o.contains("input") && (o.contains("instructions") || o.contains("max_output_tokens"))) {
    return quarnex_core::Provider::OpenAi;
  }
  if (o.contains("max_completion_tokens") || o.contains("response_format")) {
    return quarnex_core::Provider::OpenAi;
  }
  // A Chat body with no telling top-level key is still recognised when any message has the role
  // "system" or "developer". Bodies with a top-level "system" key have already been claimed as
  // Anthropic above.
  if (const json::Value* messages = o.find("messages"); messages && messages->is_array()) {
    for (const json::Value& m : messages->as_array()) {
      if (m.is_object() && (has_string(m, "role", "system") || has_string(m, "role", "developer"))) {
        return quarnex_core::Provider::OpenAi;
      }
    }
  }
  // No other shape has a "developer" role, in Chat Completions messages or in
  // Responses input items.
  if (const json::Value* input = o.find("input"); input && input->is_array()) {
    for (const json::Value& m : input->as_array()) {
      if (m.is_object() && has_string(m, "role", "developer")) return quarnex_core::Provider::OpenAi;
    }
  }
  return Error(std::string(DETECT_FAILURE));
}

// One leading "+" is dropped, so "+" alone is empty and fails, and "++1" fails on its second "+".
// Leading zeros are accepted: "007" gives 7. The check runs before each step:
// "18446744073709551615" passes because at its last digit n equals (MAX-5)/10, while "...616"
// fails because n exceeds (MAX-6)/10.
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

// The number's source text is parsed, so the literal is judged as written rather than by its
// converted value.
std::optional<uint64_t> unsigned_count(const json::Value* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return parse_unsigned(value->number_text());
}

// The segment after the first matching prefix, up to the next "/" or the end, is parsed.
// "/input/3/content/0/text" gives 3. "/messages/" alone or "/contents/x/..." gives nothing, and no
// later prefix is tried once one has matched.
std::optional<uint64_t> turn_index(std::string_view pointer) {
  for (std::string_view prefix : kTurnPrefixes) {
    if (!pointer.starts_with(prefix)) continue;
    std::string_view rest = pointer.substr(prefix.size());
    return parse_unsigned(rest.substr(0, rest.find('/')));
  }
  return std::nullopt;
}

namespace {

// The first segment of `rest` and what follows it (starting with its "/", or empty).
std::pair<std::string_view, std::string_view> first_segment(std::string_view rest) {
  // "2/content/0" splits into {"2", "/content/0"}, and "2" into {"2", ""}.
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return {rest, {}};
  return {rest.substr(0, slash), rest.substr(slash)};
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
  // 10 is the length of "/messages/". The rest must be the content itself or lie inside it, so
  // "/messages/2/role" or "/messages/2/contentX" do not count.
  if (pointer.starts_with("/messages/")) {
    const auto [turn, rest] = first_segment(pointer.substr(10));
    return (rest == "/content" || rest.starts_with("/content/")) &&
           string_member_is(request, "/messages/" + std::string(turn) + "/role", {"tool", "function"});
  }
  // 7 is the length of "/input/". Only the `output` of an item whose type is
  // "function_call_output" counts.
  if (pointer.starts_with("/input/")) {
    const auto [turn, rest] = first_segment(pointer.substr(7));
    return (rest == "/output" || rest.starts_with("/output/")) &&
           string_member_is(request, "/input/" + std::string(turn) + "/type", {"function_call_output"});
  }
  return false;
}

// A pointer into a turn's block: "/messages/2/content/1/text" reads as the turns
// "/messages/", turn "2", container "content", block "1" and the rest "text".
struct BlockPath {
  std::string_view turns;
  std::string_view turn;
  std::string_view container;
  std::string_view block;
  std::string_view rest;  // after the block's segment and its "/"; empty when none

  // Rebuilds the block's own pointer without `rest`: the turns "/messages/", turn "2", container
  // "content" and block "1" give "/messages/2/content/1".
  std::string block_pointer() const {
    std::string p(turns);
    p.append(turn).append("/").append(container).append("/").append(block);
    return p;
  }
};

// A pointer needs a "/" after both the turn and the container segments, so "/messages/2/content"
// gives nothing, while "/messages/2/content/1" gives block "1" and an empty rest. Segments are not
// checked to be numeric, and "/input/" pointers are never parsed here.
std::optional<BlockPath> block_path(std::string_view pointer) {
  BlockPath path;
  if (pointer.starts_with("/messages/")) {
    path.turns = "/messages/";
  } else if (pointer.starts_with("/contents/")) {
    path.turns = "/contents/";
  } else {
    return std::nullopt;
  }
  std::string_view rest = pointer.substr(path.turns.size());
  const size_t a = rest.find('/');
  if (a == std::string_view::npos) return std::nullopt;
  path.turn = rest.substr(0, a);
  rest.remove_prefix(a + 1);
  const size_t b = rest.find('/');
  if (b == std::string_view::npos) return std::nullopt;
  path.container = rest.substr(0, b);
  rest.remove_prefix(b + 1);
  const size_t c = rest.find('/');
  path.block = rest.substr(0, c);
  path.rest = c == std::string_view::npos ? std::string_view() : rest.substr(c + 1);
  return path;
}

bool block_type_is(const ir::Request& request, const BlockPath& path, std::string_view type) {
  const json::Value* t = json::resolve(request.body, path.block_pointer() + "/type");
  return t != nullptr && t->is_string() && t->as_string() == type;
}

}  // namespace

bool is_tool_result_ptr(const ir::Request& request, std::string_view pointer) {
  // No pointer shorter than 10 characters can pass any test below. Each test needs "/messages/" or
  // "/contents/" (10 characters), or "/input/N/output" (at least 15).
  if (pointer.size() < 10) return false;
  if (is_openai_tool_turn(request, pointer)) return true;
  const std::optional<BlockPath> path = block_path(pointer);
  if (!path) return false;
  if (path->turns == "/messages/") {
    return path->container == "content" && block_type_is(request, *path, "tool_result");
  }
  // Under "/contents/", the container must be "parts" and the block must have a `functionResponse`
  // member of any type.
  return path->container == "parts" &&
         json::resolve(request.body, path->block_pointer() + "/functionResponse") != nullptr;
}

bool is_tool_call_ptr(const ir::Request& request, std::string_view pointer) {
  // For Responses, any pointer under an item typed "function_call" counts, not only its arguments.
  // "/input/3", with no slash after the index, gives false.
  if (pointer.starts_with("/input/")) {
    const std::string_view rest = pointer.substr(sizeof("/input/") - 1);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    const json::Value* item = json::resolve(request.body, "/input/" + std::string(rest.substr(0, slash)));
    return item != nullptr && item->is_object() && has_string(*item, "type", "function_call");
  }
  const std::optional<BlockPath> path = block_path(pointer);
  if (!path) return false;
  if (path->turns == "/messages/") {
    // Anything under a Chat `tool_calls` entry counts, without looking at the entry itself.
    if (path->container == "tool_calls") return true;
    return path->container == "content" && block_type_is(request, *path, "tool_use");
  }
  // The rest must be exactly "functionCall" or lie under it, so "functionCallX" does not match.
  return path->container == "parts" && (path->rest == "functionCall" || path->rest.starts_with("functionCall/"));
}

// One string `p` is reused for every message and cut back after each. Skipped non-object messages
// keep their original indexes in later pointers. For each message, content pointers come before
// tool-call argument pointers, and a message with no content still has its tool_calls checked.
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
        // Returning to "/messages/i" lets the tool_calls pointers below hang off the message
        // rather than off its content.
        p.resize(message_base);
      }
    }
    if (const json::Value* calls = message.get("tool_calls"); calls && calls->is_array()) {
      const json::Array& list = calls->as_array();
      p += "/tool_calls";
      const size_t calls_base = p.size();
      for (size_t k = 0; k < list.size(); ++k) {
        // Only a string `function/arguments` is listed, and it is listed as one whole string, not
        // as the strings inside it.
        const json::Value* arguments = json::resolve(list[k], "/function/arguments");
        if (arguments == nullptr || !arguments->is_string()) continue;
        json::append_index(p, k);
        p += "/function/arguments";
        out.push_back(p);
        p.resize(calls_base);
      }
    }
    // 9 is the length of "/messages", so the next iteration appends its index to a bare prefix.
    p.resize(sizeof("/messages") - 1);
  }
}

namespace {

// Numbers, booleans, nulls and empty arrays or objects add nothing. Each child's segment is
// appended to `p` and removed again at `base`, so siblings never see each other's path.
void string_leaves(const json::Value& value, std::string& p, std::vector<std::string>& out) {
  const size_t base = p.size();
  switch (value.type()) {
    case json::Type::String: out.push_back(p); return;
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
    default: return;
  }
}

}  // namespace

void string_leaf_pointers(const json::Value& value, std::string_view prefix,
                          std::vector<std::string>& out) {
  // The prefix is copied into a local string that the walk may grow, so the caller's buffer is
  // left as it was.
  std::string p(prefix);
  string_leaves(value, p, out);
}

void append_stop(json::Value& object, std::string_view key, std::string_view text) {
  // A non-object does nothing. A string "a" becomes ["a", text]. An array gets `text` pushed, with
  // no check for duplicates, so ["x"] becomes ["x","x"]. A missing member or one of another type,
  // such as null, is replaced by [text].
  if (!object.is_object()) return;
  json::Value* stop = object.get(key);
  if (stop != nullptr && stop->is_string()) {
    json::Array both;
    both.emplace_back(std::move(stop->as_string()));
    both.emplace_back(text);
    *stop = json::Value(std::move(both));
  } else if (stop != nullptr && stop->is_array()) {
    stop->as_array().emplace_back(text);
  } else {
    json::Array one;
    one.emplace_back(text);
    object.as_object().set(std::string(key), json::Value(std::move(one)));
  }
}

// The array is compacted in place, keeping order. Tools past the end of `keep` are kept. With keep
// [true,false,true] on [A,B,C,D], B is skipped, C moves to 1 and D to 2, and the resize leaves
// [A,C,D].
void retain_tools_array(ir::Request& request, const std::vector<bool>& keep) {
  json::Value* tools = request.body.get("tools");
  if (tools == nullptr || !tools->is_array()) return;
  json::Array& items = tools->as_array();
  size_t write = 0;
  for (size_t p = 0; p < items.size(); ++p) {
    if (p < keep.size() && !keep[p]) continue;
    if (write != p) items[write] = std::move(items[p]);
    ++write;
  }
  items.resize(write);
}

}  // namespace quarnex_core::provider

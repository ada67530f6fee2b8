// The cache stage: canonical tools, the FNV-1a cache key and breakpoints.
//
// FNV-1a is used for the key because it is tiny, has no seed (the same head gives the
// same key in every process and on every machine) and the key only has to separate
// heads, not resist an adversary: a collision merely shares a provider cache bucket.
#include "stages/cache/stage.h"

#include <algorithm>

#include "cache_zone.h"
#include "json/print.h"
#include "provider/provider.h"
#include "provider/request_shape.h"

namespace quarnex_core::stages::cache {
namespace {

// The FNV-1a 64-bit offset basis and prime; every cache key depends on these exact values.
constexpr uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ULL;
constexpr uint64_t FNV_PRIME = 0x100000001b3ULL;
// Marks where each appended JSON text ends in the key buffer.
constexpr char UNIT_SEPARATOR = '\x1f';

// A present "name" member decides alone, even when it is not a string (the name is then empty);
// only without one is "function"."name" consulted. Any missing or non-string name sorts as the
// empty string, ahead of all others.
std::string_view tool_name(const json::Value& tool) {
  if (const json::Value* name = tool.get("name")) {
    return name->is_string() ? std::string_view(name->as_string()) : std::string_view();
  }
  const json::Value* function = tool.get("function");
  if (function != nullptr && function->is_object()) {
    const json::Value* name = function->get("name");
    if (name != nullptr && name->is_string()) return name->as_string();
  }
  return {};
}

void append_text(const json::Value& value, std::string& buffer) {
  json::print_compact(value, buffer);
  buffer += UNIT_SEPARATOR;
}

class CacheStage final : public gate::Transform {
 public:
  explicit CacheStage(CacheSettings settings) : settings_(settings) {}

  std::string_view name() const override { return "cache"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::Unmetered; }
  gate::Scope scope() const override { return gate::Scope::ToolDefinitions; }

  // Without a cache_control marker, the tools are canonicalised first and the key is computed
  // afterwards, so the key is taken from the sorted bytes; with a marker only the breakpoints are
  // set.
  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    if (!cache_zone::has_cache_control(request.body)) {
      // Nothing is sorted when the tools are absent, not an array or empty, but the key is still
      // set.
      json::Value* tools = provider::tool_definitions(request.body);
      if (tools != nullptr && tools->is_array() && !tools->as_array().empty()) {
        for (json::Value& tool : tools->as_array()) sort_keys(tool);
        sort_tools(*tools);
      }
      provider.set_prompt_cache_key(request, fnv1a_hex(cache_key_buffer(request.body)));
    }
    provider.set_cache_breakpoints(request, settings_.cache_max_breakpoints);
    return Ok{};
  }

 private:
  CacheSettings settings_;
};

}  // namespace

CacheSettings CacheSettings::from_config(const config::DenseConfig& config) {
  return CacheSettings{.cache_max_breakpoints = config.cache_max_breakpoints};
}

void sort_keys(json::Value& value) {
  if (value.is_array()) {
    for (json::Value& element : value.as_array()) sort_keys(element);
  } else if (value.is_object()) {
    std::vector<json::Member>& members = value.as_object().members();
    for (json::Member& m : members) sort_keys(m.value);
    // Keys are unique, so the order is total; std::string compares bytes unsigned.
    std::sort(members.begin(), members.end(),
              [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
  }
}

void sort_tools(json::Value& tools) {
  if (!tools.is_array()) return;
  json::Array& array = tools.as_array();
  // Stable, so tools with equal names (including all unnamed ones) keep their incoming relative
  // order.
  std::stable_sort(array.begin(), array.end(),
                   [](const json::Value& a, const json::Value& b) { return tool_name(a) < tool_name(b); });
}

std::string fnv1a_hex(std::string_view bytes) {
  uint64_t hash = FNV_OFFSET_BASIS;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= FNV_PRIME;
  }
  // Fills the sixteen digits from the right, four bits at a time, so the result is zero-padded: a
  // hash of 0xab yields 00000000000000ab.
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) out[i] = DIGITS[hash & 0xf];
  return out;
}

std::string cache_key_buffer(const json::Value& body) {
  std::string buffer;
  const json::Value* system = provider::system_prompt(body);
  const json::Value* tools = provider::tool_definitions(body);
  // When a system prompt exists, the tools follow it only if present; the messages are read only
  // when both are absent.
  if (system != nullptr) {
    append_text(*system, buffer);
    if (tools != nullptr) append_text(*tools, buffer);
  } else if (tools != nullptr) {
    append_text(*tools, buffer);
  } else if (const json::Value* messages = provider::turn_list(body, provider::TurnList::Messages);
             messages != nullptr && messages->is_array()) {
    for (const json::Value& message : messages->as_array()) {
      // Stops at the first non-system message, so only the leading run of system messages enters
      // the key; a body that opens with a user turn contributes nothing.
      if (!provider::is_system_turn(message)) break;
      append_text(message, buffer);
    }
  }
  return buffer;
}

std::unique_ptr<gate::Transform> make_cache_stage(CacheSettings settings) {
  return std::make_unique<CacheStage>(settings);
}

}  // namespace quarnex_core::stages::cache

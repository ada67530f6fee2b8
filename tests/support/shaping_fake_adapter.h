// A minimal adapter for a Chat-Completions-like body, so that the shaping stages can
// be tested on their own: system text goes to body["system"] as a list of strings,
// content is every "/messages/i/content" string plus those system strings, the limit
// lives in body["limit"], and cache calls are recorded in the body ("cache_key",
// "breakpoints"). Stateless, like the real adapters.
#pragma once

#include "json/pointer.h"
#include "provider/provider.h"

namespace quarnex_test {

using quarnex_core::ir::Request;
namespace json = quarnex_core::json;
namespace provider = quarnex_core::provider;

// Every method that writes checks first that the body is an object and does nothing otherwise. The
// operations this body shape has no counterpart for are no-ops, so only the shaping paths leave a
// trace.
class ShapingFakeAdapter final : public provider::Provider {
 public:
  quarnex_core::Provider kind() const override { return quarnex_core::Provider::OpenAi; }

  // System pointers come before message pointers, so a stage walking the list meets system text
  // first. A message counts only when its content is a string. For example,
  // {"system":["a"],"messages":[{"content":"x"},{"content":[]}]} gives "/system/0" and
  // "/messages/0/content".
  std::vector<std::string> content_text_pointers(const Request& r) const override {
    std::vector<std::string> out;
    if (const json::Value* s = r.body.get("system"); s && s->is_array()) {
      for (size_t i = 0; i < s->as_array().size(); ++i) out.push_back("/system/" + std::to_string(i));
    }
    if (const json::Value* m = r.body.get("messages"); m && m->is_array()) {
      for (size_t i = 0; i < m->as_array().size(); ++i) {
        const json::Value* c = m->as_array()[i].get("content");
        if (c && c->is_string()) out.push_back("/messages/" + std::to_string(i) + "/content");
      }
    }
    return out;
  }
  // Drops the last pointer segment and reads the sibling "role", so "/messages/2/content" looks up
  // "/messages/2/role". System pointers and messages without a string role give no role. Any role
  // name not matched below counts as User.
  std::optional<provider::Role> role_at(const Request& r, std::string_view p) const override {
    if (!p.starts_with("/messages/")) return std::nullopt;
    std::string role_ptr(p.substr(0, p.rfind('/')));
    const json::Value* role = json::resolve(r.body, role_ptr + "/role");
    if (!role || !role->is_string()) return std::nullopt;
    const std::string& name = role->as_string();
    if (name == "system") return provider::Role::System;
    if (name == "assistant") return provider::Role::Assistant;
    if (name == "tool") return provider::Role::Tool;
    return provider::Role::User;
  }
  void set_max_tokens(Request& r, uint64_t n) const override {
    if (r.body.is_object()) r.body.as_object().set("limit", json::Value::number(n));
  }
  // A missing "limit" gives nullopt; otherwise as_u64 decides whether the stored value reads as a
  // limit.
  std::optional<uint64_t> max_tokens(const Request& r) const override {
    const json::Value* v = r.body.get("limit");
    return v ? v->as_u64() : std::nullopt;
  }
  // A missing or non-array "system" is replaced with an empty array before appending. Each call
  // therefore adds exactly one string, which content_text_pointers then lists as a new
  // "/system/i".
  void add_system_instruction(Request& r, std::string_view text) const override {
    if (!r.body.is_object()) return;
    json::Value* s = r.body.get("system");
    if (!s || !s->is_array()) s = &r.body.as_object().set("system", json::Array{});
    s->as_array().emplace_back(text);
  }
  // The cache calls only record their argument in the body so a test can assert on it. A repeated
  // call overwrites the earlier value.
  void set_cache_breakpoints(Request& r, uint64_t n) const override {
    if (r.body.is_object()) r.body.as_object().set("breakpoints", json::Value::number(n));
  }
  void set_prompt_cache_key(Request& r, std::string_view key) const override {
    if (r.body.is_object()) r.body.as_object().set("cache_key", key);
  }
  void add_stop_sequence(Request&, std::string_view) const override {}
  void bind_structured_output(Request&, std::string_view, json::Value) const override {}
  std::vector<provider::ToolDescriptor> tool_descriptors(const Request&) const override { return {}; }
  void retain_tools(Request&, const std::vector<bool>&) const override {}
  void truncate_tool_descriptions(Request&, uint64_t) const override {}
  std::optional<std::string> answer_text(const json::Value&) const override { return {}; }
  void downscale_images(Request&) const override {}
};

}  // namespace quarnex_test

// Frozen prefix: the system prompt when it carries a cache marker, and every message
// up to the last one carrying a marker (wherever inside the message it sits). Only
// the Anthropic keys `system` and `messages` hold markers, so other shapes' system
// pointers are never frozen. The compressible list is the content pointers minus the
// frozen ones and every system prompt, instruction and system-role turn.
#include "cache_zone.h"

#include <optional>

#include "hash/keyed_hash.h"
#include "provider/mod.h"

namespace quarnex_core::cache_zone {
namespace {

// Frozen pointers among `pointers` (the request's content text pointers).
hash::StringSet frozen_among(const ir::Request& request,
                             const std::vector<std::string>& pointers) {
  hash::StringSet frozen;
  if (!request.body.is_object()) return frozen;
  const json::Object& body = request.body.as_object();

  const json::Value* system = body.find("system");
  const bool system_marked = system != nullptr && has_cache_control(*system);
  std::optional<uint64_t> last_marked;
  if (const json::Value* messages = body.find("messages"); messages && messages->is_array()) {
    const json::Array& list = messages->as_array();
    for (size_t i = list.size(); i-- > 0;) {
      if (has_cache_control(list[i])) {
        last_marked = i;
        break;
      }
    }
  }
  if (!system_marked && !last_marked) return frozen;

  for (const std::string& p : pointers) {
    const std::string_view v = p;
    if (v == "/system" || v.starts_with("/system/")) {
      if (system_marked) frozen.insert(p);
    } else if (v.starts_with("/messages/") && last_marked) {
      // turn_index reads exactly the segment after "/messages/" here.
      std::optional<uint64_t> index = provider::turn_index(v);
      if (index && *index <= *last_marked) frozen.insert(p);
    }
  }
  return frozen;
}

}  // namespace

bool has_cache_control(const json::Value& value) {
  // An explicit stack: request bodies built by stages are not bound by the parser's
  // nesting limit.
  std::vector<const json::Value*> pending{&value};
  while (!pending.empty()) {
    const json::Value* v = pending.back();
    pending.pop_back();
    if (v->is_object()) {
      for (const json::Member& m : v->as_object()) {
        if (m.key == "cache_control") return true;
        if (m.value.is_object() || m.value.is_array()) pending.push_back(&m.value);
      }
    } else if (v->is_array()) {
      for (const json::Value& element : v->as_array()) {
        if (element.is_object() || element.is_array()) pending.push_back(&element);
      }
    }
  }
  return false;
}

hash::StringSet frozen_pointers(const ir::Request& request,
                                const provider::Provider& provider) {
  if (!request.body.is_object()) return {};
  return frozen_among(request, provider.content_text_pointers(request));
}

std::vector<std::string> compressible_pointers(const ir::Request& request,
                                               const provider::Provider& provider) {
  std::vector<std::string> pointers = provider.content_text_pointers(request);
  const hash::StringSet frozen = frozen_among(request, pointers);
  std::vector<std::string> out;
  out.reserve(pointers.size());
  for (std::string& p : pointers) {
    if (frozen.contains(p)) continue;
    if (p.starts_with("/system") || p.starts_with("/instructions")) continue;
    std::optional<provider::Role> role = provider.role_at(request, p);
    if (role && *role == provider::Role::System) continue;
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace quarnex_core::cache_zone

// Model capability tables: parsing the embedded snapshots and the name lookups.
//
// An exact lookup is one hash probe. When it misses, the variant search walks the whole
// table once (a few hundred entries): a request names "gpt-4o" while the leaderboard
// lists "gpt-4o-2024-05-13", and a prefix scan over so small a table is cheaper than
// keeping a second, sorted index.
#include "capability.h"

#include <cstdlib>

#include "diagnostics.h"
#include "json/parse.h"
#include "json/value.h"
#include "text/ascii_case.h"

// The snapshot bytes, linked in by quarnex_embed (quarnex-core/cmake/capability.cmake).
extern "C" const char quarnex_capability_reasoning[];
extern "C" const char quarnex_capability_reasoning_end[];
extern "C" const char quarnex_capability_ratings[];
extern "C" const char quarnex_capability_ratings_end[];

namespace quarnex_core::capability {
namespace {

// The snapshot's "models" object, or nullptr when there is none.
const json::Object* models_of(const json::Value& snapshot) {
  const json::Value* models = snapshot.get("models");
  if (models == nullptr || !models->is_object()) return nullptr;
  return &models->as_object();
}

// Whether `key` names a dated or numbered variant of `name`: name, "-", then a digit.
bool is_variant(std::string_view key, std::string_view name) {
  return key.size() > name.size() + 1 && key.starts_with(name) && key[name.size()] == '-' &&
         key[name.size() + 1] >= '0' && key[name.size() + 1] <= '9';
}

[[noreturn]] void missing_models() {
  diagnostics::write_warning("snapshot has a `models` object");
  std::abort();
}

}  // namespace

std::optional<ReasoningMap> build_reasoning(std::string_view snapshot) {
  Result<json::Value> doc = json::parse(snapshot);
  if (!doc.ok()) return std::nullopt;
  const json::Object* models = models_of(*doc);
  if (models == nullptr) return std::nullopt;
  ReasoningMap table;
  table.reserve(models->size());
  for (const json::Member& m : *models) {
    if (m.value.is_bool()) table.insert_or_assign(text::ascii_lower(m.key), m.value.as_bool());
  }
  return table;
}

std::optional<RatingsMap> build_ratings(std::string_view snapshot) {
  Result<json::Value> doc = json::parse(snapshot);
  if (!doc.ok()) return std::nullopt;
  const json::Object* models = models_of(*doc);
  if (models == nullptr) return std::nullopt;
  RatingsMap table;
  table.reserve(models->size());
  for (const json::Member& m : *models) {
    // as_u64 takes exactly the unsigned decimal integers that fit 64 bits.
    if (std::optional<uint64_t> r = m.value.as_u64()) {
      table.insert_or_assign(text::ascii_lower(m.key), *r);
    }
  }
  return table;
}

std::string_view reasoning_snapshot() {
  return {quarnex_capability_reasoning,
          static_cast<size_t>(quarnex_capability_reasoning_end - quarnex_capability_reasoning)};
}

std::string_view ratings_snapshot() {
  return {quarnex_capability_ratings, static_cast<size_t>(quarnex_capability_ratings_end - quarnex_capability_ratings)};
}

const ReasoningMap& ReasoningTable::get() const {
  // A function-local static is initialised once; concurrent first callers wait for it.
  static const ReasoningMap table = [] {
    std::optional<ReasoningMap> built = build_reasoning(reasoning_snapshot());
    if (!built) missing_models();
    return std::move(*built);
  }();
  return table;
}

const RatingsMap& RatingsTable::get() const {
  static const RatingsMap table = [] {
    std::optional<RatingsMap> built = build_ratings(ratings_snapshot());
    if (!built) missing_models();
    return std::move(*built);
  }();
  return table;
}

std::string normalize_model_name(std::string_view model) {
  size_t slash = model.find('/');
  if (slash != std::string_view::npos) model.remove_prefix(slash + 1);
  return text::ascii_lower(model);
}

std::optional<uint64_t> rating_in(const RatingsMap& table, std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (auto it = table.find(name); it != table.end()) return it->second;
  std::optional<uint64_t> best;
  for (const auto& [key, value] : table) {
    if (is_variant(key, name) && (!best || value > *best)) best = value;
  }
  return best;
}

bool reasoning_in(const ReasoningMap& table, std::string_view name) {
  if (name.empty()) return false;
  if (auto it = table.find(name); it != table.end()) return it->second;
  for (const auto& [key, value] : table) {
    if (value && is_variant(key, name)) return true;
  }
  return false;
}

std::optional<uint64_t> rating(std::string_view name) { return rating_in(*RATINGS, name); }

bool reasoning(std::string_view name) { return reasoning_in(*REASONING, name); }

}  // namespace quarnex_core::capability

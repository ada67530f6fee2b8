// What the engine knows about the models a request can be addressed to: whether a
// model reasons before it answers (`REASONING`) and how strong it is on an Elo-like
// scale (`RATINGS`).
//
// Both tables come from JSON snapshots kept in quarnex-core/data/capability/ and linked
// into the library at build time; nothing is fetched at run time. Each table is built
// from its snapshot on first use, under a one-time initialisation that makes concurrent
// first callers wait for a single build, and is then shared read-only by every thread
// for the life of the process. All functions here are pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "hash/keyed_hash.h"

namespace quarnex_core::capability {

// Lowercased model identifier -> reasons before answering.
using ReasoningMap = hash::StringMap<bool>;
// Lowercased model identifier -> strength rating.
using RatingsMap = hash::StringMap<uint64_t>;

// Builds a table from a snapshot text: its "models" object, every entry of the right
// value type (a JSON boolean; a JSON number written as an unsigned decimal integer that
// fits 64 bits) under its ASCII-lowercased identifier, the later of two identifiers
// that lowercase alike winning. Entries of another type are skipped. Nothing when the
// text is not JSON or has no "models" object.
std::optional<ReasoningMap> build_reasoning(std::string_view snapshot);
std::optional<RatingsMap> build_ratings(std::string_view snapshot);

// The embedded snapshots' texts and the dates they were taken.
std::string_view reasoning_snapshot();
std::string_view ratings_snapshot();

// A process-wide table built from its embedded snapshot on first access. A snapshot
// without a "models" object stops the process: the embedded ones always have it.
class ReasoningTable {
 public:
  const ReasoningMap& get() const;
  const ReasoningMap& operator*() const { return get(); }
  const ReasoningMap* operator->() const { return &get(); }
};
class RatingsTable {
 public:
  const RatingsMap& get() const;
  const RatingsMap& operator*() const { return get(); }
  const RatingsMap* operator->() const { return &get(); }
};

inline constexpr ReasoningTable REASONING{};
inline constexpr RatingsTable RATINGS{};

// The name a request's model is looked up under: ASCII-lowercased, and when it holds a
// "/", everything up to and including the first "/" dropped (a router's vendor prefix;
// "router/openai/gpt-4o" becomes "openai/gpt-4o").
std::string normalize_model_name(std::string_view model);

// The rating of a normalised name: its own entry, else the largest rating among its
// dated or numbered variants (keys that start with name + "-" and a digit), else none.
// An empty name has no rating.
std::optional<uint64_t> rating_in(const RatingsMap& table, std::string_view name);
// Whether a normalised name reasons: its own entry settles it; without one, true when
// any dated or numbered variant is true. An empty name is not a reasoning model.
bool reasoning_in(const ReasoningMap& table, std::string_view name);

// The same lookups in the process-wide tables.
std::optional<uint64_t> rating(std::string_view name);
bool reasoning(std::string_view name);

}  // namespace quarnex_core::capability

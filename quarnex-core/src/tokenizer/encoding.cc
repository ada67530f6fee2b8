/*
 * Builds the process-wide encodings from the embedded tables and runs text through them.
 * get_encoding builds each encoding once; build finds the embedded entry with the matching name
 * and takes its rank table from rank_table, which builds each table index once, so encodings
 * naming the same index share one RankTable. count and encode go through split, which alternates
 * pieces of ordinary text from next_piece with the special tokens SpecialTokens::find reports;
 * decode maps ids back to bytes directly.
 */
#include "tokenizer/encoding.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "diagnostics.h"
#include "tokenizer/bpe_tables.h"
#include "tokenizer/byte_pair.h"

namespace quarnex_core::tokenizer {
namespace {

constexpr size_t kEncodingCount = std::size(ALL_ENCODINGS);

// Indexed by EncodingId, so the order must match the enum; encoding_name and build both rely on
// it.
constexpr std::string_view NAMES[kEncodingCount] = {
    "o200k_base", "o200k_harmony", "cl100k_base", "p50k_base", "p50k_edit", "r50k_base",
};

// Rank tables are shared between encodings with the same ranks, each built once.
const RankTable& rank_table(size_t index) {
  const EmbeddedTables& tables = embedded_tables();
  // Room for eight distinct tables; an index beyond that aborts instead of running off these
  // arrays.
  static std::once_flag flags[8];
  static const RankTable* built[8] = {};
  if (index >= std::size(flags)) {
    diagnostics::write_formatted("quarnex: too many embedded rank tables\n");
    std::abort();
  }
  // Concurrent first calls for one index build a single table; distinct indexes do not block each
  // other.
  std::call_once(flags[index], [&] {
    const EmbeddedRankTable& t = tables.tables[index];
    built[index] = new RankTable(t.bytes, t.lengths, t.ranks, t.count);  // never released
  });
  return *built[index];
}

const Encoding* build(EncodingId id) {
  std::string_view name = NAMES[static_cast<size_t>(id)];
  for (const EmbeddedEncoding& e : embedded_tables().encodings) {
    if (e.name == name) {
      return new Encoding(e.name, e.pattern, rank_table(e.table), SpecialTokens(e.specials));
    }
  }
  diagnostics::write_formatted("quarnex: encoding %.*s is missing from the embedded tables\n",
                               static_cast<int>(name.size()), name.data());
  std::abort();
}

}  // namespace

std::string_view encoding_name(EncodingId id) { return NAMES[static_cast<size_t>(id)]; }

std::optional<EncodingId> encoding_from_name(std::string_view name) {
  // The alias is checked before the table, and encoding_name never returns it, so "gpt2"
  // round-trips to "r50k_base".
  if (name == "gpt2") return EncodingId::kR50kBase;
  for (EncodingId id : ALL_ENCODINGS) {
    if (encoding_name(id) == name) return id;
  }
  return std::nullopt;
}

Encoding::Encoding(std::string_view name, PatternKind pattern, const RankTable& ranks, SpecialTokens specials)
    : name_(name), pattern_(pattern), ranks_(ranks), specials_(std::move(specials)) {}

template <class OnSpecial, class OnPiece>
void Encoding::split(std::string_view text, OnSpecial on_special, OnPiece on_piece) const {
  size_t at = 0;
  while (at < text.size()) {
    SpecialTokens::Match special = specials_.find(text, at);
    // The pattern runs over the ordinary segment alone: its look-ahead ends there.
    std::string_view segment = text.substr(at, special.start - at);
    for (size_t pos = 0; pos < segment.size();) {
      size_t end = next_piece(pattern_, segment, pos);
      on_piece(segment.substr(pos, end - pos));
      pos = end;
    }
    // With no special token left, the loop relies on special.start being text.size(), so the
    // segment above runs to the end and this exits.
    if (special.start == text.size()) break;
    on_special(special.id);
    // Scanning resumes just after the special token's bytes.
    at = special.start + special.length;
  }
}

uint64_t Encoding::count(std::string_view text) const {
  uint64_t total = 0;
  split(
      text, [&](uint32_t) { ++total; },
      [&](std::string_view piece) {
        // A one-byte piece or a piece that is itself a token counts as one without merging;
        // otherwise byte_pair_merge, with out null, only returns how many parts remain.
        if (piece.size() == 1 || ranks_.rank(piece) != RankTable::kNoRank) {
          ++total;
        } else {
          total += byte_pair_merge(piece, ranks_, nullptr);
        }
      });
  return total;
}

std::vector<uint32_t> Encoding::encode(std::string_view text) const {
  std::vector<uint32_t> out;
  split(
      text, [&](uint32_t id) { out.push_back(id); },
      [&](std::string_view piece) {
        // A whole-piece hit skips merging entirely; a single-byte piece always lands here, since
        // each byte is a token.
        uint32_t whole = ranks_.rank(piece);
        if (whole != RankTable::kNoRank) {
          out.push_back(whole);
        } else {
          byte_pair_merge(piece, ranks_, &out);
        }
      });
  return out;
}

std::string Encoding::decode(const std::vector<uint32_t>& ids) const {
  std::string out;
  for (uint32_t id : ids) {
    std::string_view bytes = ranks_.token_bytes(id);
    // An id with no ordinary token bytes is looked up among the special tokens instead.
    out += bytes.empty() ? specials_.text_of(id) : bytes;
  }
  return out;
}

// A shared rank table is counted in full by each encoding using it, so summing over all encodings
// counts the p50k table twice.
size_t Encoding::memory_bytes() const { return sizeof(*this) + ranks_.memory_bytes() + specials_.memory_bytes(); }

const Encoding& get_encoding(EncodingId id) {
  static std::array<std::once_flag, kEncodingCount> flags;
  static std::array<const Encoding*, kEncodingCount> built{};
  size_t index = static_cast<size_t>(id);
  // The index is not range-checked, so id must be one of the enum's values.
  std::call_once(flags[index], [&] { built[index] = build(id); });  // never released
  return *built[index];
}

}  // namespace quarnex_core::tokenizer

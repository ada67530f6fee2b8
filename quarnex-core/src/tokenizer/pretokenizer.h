// Pre-tokenisation: splits ordinary text (text between special tokens) into the
// pieces that the encodings' published split patterns produce, before byte-pair
// merging. One hand-written scanner per pattern family; no regular-expression engine.
// Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarnex_core::tokenizer {

// The three published pattern families. The numbering is shared with the embedded
// table generator (quarnex-core/tools/gen_bpe_tables.mjs).
enum class PatternKind : uint8_t {
  kR50k = 0,  // r50k_base, p50k_base, p50k_edit
  kCl100k = 1,
  kO200k = 2,  // o200k_base, o200k_harmony
};

// End offset of the piece that starts at `pos` (pos < text.size()); always > pos.
// `text` is the whole ordinary segment: the patterns' look-ahead sees its end.
size_t next_piece(PatternKind kind, std::string_view text, size_t pos);

}  // namespace quarnex_core::tokenizer

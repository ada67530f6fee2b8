// The dedup stage ("dedup"): removes repeated lines inside each text of the
// compressible zone. In ordinary text every later copy of a line goes and the first
// copy is marked "line [×N]"; optionally near-copies (word SimHashes a few bits apart)
// count too. In structured text, and in fenced or indented code inside ordinary text,
// only runs of identical adjacent lines merge. Headings and fence lines are never
// removed, so a document keeps its sections. Lines that open or close an XML-like
// block compare by the whole block.
//
// The stage holds only its settings and keeps nothing between calls; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gate.h"

namespace quarnex_core::stages::dedup {

struct DedupSettings {
  uint32_t dedup_near_max_distance = 3;  // largest Hamming distance of a near-copy
  bool dedup_near = false;               // also merge near-copies
};

std::unique_ptr<gate::Transform> make_dedup_stage(DedupSettings settings);

// One signature per line: absent for ordinary lines; for a tag line a placeholder
// unique to the line ("\0unmatched:" and its index), or, once its block is matched,
// the block's text (its lines joined with "\n"), shared by the opening and closing
// line. Matching pairs a closing tag with the innermost open tag of the same name.
std::vector<std::optional<std::string>> block_signatures(const std::vector<std::string_view>& lines);

// The text with its repeated lines merged (the stage's work on one string).
std::string dedup_text(std::string_view text, const DedupSettings& settings);

}  // namespace quarnex_core::stages::dedup

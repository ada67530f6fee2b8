// What one stage did in one call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnex_core::pipeline {

inline constexpr std::string_view NOTE_NO_REDUCTION = "no token reduction";
inline constexpr std::string_view NOTE_QUALITY_REVERTED = "quality-gate reverted: coverage below threshold";
inline constexpr std::string_view NOTE_ANSWER_REVERTED =
    "answer guard reverted: a passage answering the question was lost";

// The note of an applied stage whose removals the answer guard undid for some passages.
inline std::string answer_restored_note(size_t passages) {
  return "answer guard restored " + std::to_string(passages) + (passages == 1 ? " passage" : " passages");
}

struct StageReport {
  std::string name;
  bool applied = false;             // false when the stage failed or was undone by a gate
  uint64_t tokens_before = 0;       // content + tool-definition tokens before the stage
  uint64_t tokens_after = 0;        // equal to tokens_before when not applied
  std::optional<std::string> note;  // why it was not applied; when applied, absent unless
                                    // the answer guard put passages back

  friend bool operator==(const StageReport&, const StageReport&) = default;
};

}  // namespace quarnex_core::pipeline

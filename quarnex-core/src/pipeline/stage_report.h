// What one stage did in one call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarnex_core::pipeline {

inline constexpr std::string_view NOTE_NO_REDUCTION = "no token reduction";
inline constexpr std::string_view NOTE_QUALITY_REVERTED = "quality-gate reverted: coverage below threshold";

struct StageReport {
  std::string name;
  bool applied = false;    // false when the stage failed or was undone by a gate
  uint64_t tokens_before = 0;  // content + tool-definition tokens before the stage
  uint64_t tokens_after = 0;   // equal to tokens_before when not applied
  std::optional<std::string> note;  // why it was not applied; absent when applied

  friend bool operator==(const StageReport&, const StageReport&) = default;
};

}  // namespace quarnex_core::pipeline

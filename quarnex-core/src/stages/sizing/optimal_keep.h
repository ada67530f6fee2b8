// Keep sizing: how many of a list of text pieces (lines, chunks, blocks) are worth
// keeping, from the knee of the cumulative curve of distinct word bigrams and the
// number of pieces that are not near-copies of earlier ones, clamped between the
// caller's floor and ceiling. It does not choose which pieces; callers do. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarnex_core::stages::sizing {

// Two fingerprints at most this many bits apart count as near-copies.
inline constexpr int NEAR_COPY_BITS = 3;
// The knee counts only when the curve rises more than this above the diagonal.
inline constexpr double KNEE_MIN_RISE = 0.05;

size_t optimal_keep(const std::vector<std::string_view>& texts, size_t min_keep, size_t max_keep);
size_t optimal_keep(const std::vector<std::string>& texts, size_t min_keep, size_t max_keep);

}  // namespace quarnex_core::stages::sizing

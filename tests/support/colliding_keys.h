// Keys that all share one value of the standard library's string hash (libstdc++'s
// std::hash<std::string_view>, a fixed-seed 64-bit Murmur variant), for tests and
// benchmarks of tables that must not degrade when the input chooses its keys.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnex_test {

// `count` distinct keys, each 16 printable ASCII bytes (no space, quotation mark,
// backslash, angle bracket, brace or square bracket) followed by `suffix`, all with the same std::hash value
// when the standard library is libstdc++ (check with `share_std_hash`). The suffix
// lets a caller shape the keys as words or lines without losing the collision.
// Deterministic for a given seed.
std::vector<std::string> colliding_keys(size_t count, std::string_view suffix = {}, uint64_t seed = 1);

// `count` distinct keys of the same form with random leading bytes.
std::vector<std::string> random_keys(size_t count, std::string_view suffix = {}, uint64_t seed = 1);

// Whether every key has the same std::hash value.
bool share_std_hash(const std::vector<std::string>& keys);

}  // namespace quarnex_test

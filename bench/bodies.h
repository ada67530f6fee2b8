// Synthetic request bodies of a given size for benchmarks: an OpenAI Chat body whose
// messages mix prose, tool outputs with log lines and JSON arrays of records, so that
// parse, print and the stages see the mix they meet in real agent traffic.
#pragma once

#include <cstddef>
#include <string>

namespace quarnex_bench {

std::string chat_body(size_t target_bytes);

}  // namespace quarnex_bench

// Fuzz target for the encodings: the first byte picks an encoding, the rest is the
// text. Any bytes must encode without fault, count as many tokens as they encode to,
// and decode back to the same bytes; the estimate must not fault either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tokenizer/approx_counter.h"
#include "tokenizer/encoding.h"

using namespace quarnex_core::tokenizer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  EncodingId id = ALL_ENCODINGS[data[0] % std::size(ALL_ENCODINGS)];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Encoding& encoding = get_encoding(id);
  std::vector<uint32_t> ids = encoding.encode(text);
  if (encoding.count(text) != ids.size()) std::abort();
  // o200k_harmony's id 200018 has two names, so its round trip may change the text.
  if (id != EncodingId::kO200kHarmony && encoding.decode(ids) != text) std::abort();
  ApproxCounter("approx").count(text);
  return 0;
}

#include "tokenizer/approx_counter.h"

#include "tokenizer/char_class.h"

namespace quarnex_core::tokenizer {

uint64_t ApproxCounter::count(std::string_view text) const {
  enum Run { kNone, kWord, kSpace };
  const char* p = text.data();
  const char* end = p + text.size();
  uint64_t units = 0;
  uint64_t run_length = 0;
  Run run = kNone;
  auto close_run = [&] {
    if (run == kWord) units += (run_length + 3) / 4;
    if (run == kSpace && run_length > 1) units += (run_length - 1 + 3) / 4;
    run = kNone;
    run_length = 0;
  };
  while (p < end) {
    CharInfo c = decode_char(p, end);
    p += c.len;
    Run kind = (c.flags & kApproxWord) ? kWord : (c.flags & kApproxSpace) ? kSpace : kNone;
    if (kind != run) close_run();
    if (kind == kNone) {
      ++units;  // punctuation, symbols, controls, emoji and malformed bytes: one each
    } else {
      run = kind;
      ++run_length;
    }
  }
  close_run();
  // units × 0.72 rounded to nearest = ⌊(36·units + 25) / 50⌋; 18·units/25 is never
  // exactly a half, so the halves-away-from-zero rule never applies.
  return static_cast<uint64_t>((static_cast<unsigned __int128>(units) * 36 + 25) / 50);
}

}  // namespace quarnex_core::tokenizer

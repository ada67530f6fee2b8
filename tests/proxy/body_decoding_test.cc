/*
 * Checks that inflate_body restores gzip- and zlib-framed bodies and refuses streams that are not
 * valid compressed data, are cut short, are corrupted, or inflate past a byte limit. deflate_text
 * builds each input with zlib. The final pair of checks shows the limit is inclusive: 1000 bytes
 * inflate under a limit of 1000, and 1001 do not.
 */
#include "body_decoding.h"

#include <zlib.h>

#include <gtest/gtest.h>

namespace {

// gzip framing (windowBits 31) or zlib framing (15).
std::string deflate_text(std::string_view text, int window_bits) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound plus slack lets the single Z_FINISH call complete the stream in one pass.
  std::string out(deflateBound(&zs, text.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

TEST(ProxyBodyDecoding, GzipAndZlibBodiesInflateToTheOriginal) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "{\"n\":" + std::to_string(i) + "},";
  for (int bits : {31, 15}) {
    auto inflated = quarnex_proxy::inflate_body(deflate_text(text, bits), size_t{1} << 24);
    ASSERT_TRUE(inflated.ok()) << bits << ": " << inflated.error().full();
    EXPECT_EQ(*inflated, text) << bits;
  }
  // Even empty text carries gzip framing, so it inflates to "". The raw empty input below is
  // refused.
  auto empty = quarnex_proxy::inflate_body(deflate_text("", 31), 100);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
}

TEST(ProxyBodyDecoding, BadStreamsAndBombsAreRefused) {
  // A 1 MiB run of one byte packs very small, so the 64 KiB limit case exercises a small input
  // that expands far past the cap.
  const std::string text(1 << 20, 'a');  // 1 MiB that packs into about 1 KiB
  const std::string packed = deflate_text(text, 31);
  struct Case {
    const char* name;
    std::string input;
    size_t limit;
  };
  const Case cases[] = {
      {"not gzip", "{\"model\":\"x\"}", 1 << 20},
      {"truncated", packed.substr(0, packed.size() / 2), 2 << 20},
      {"corrupt middle", packed.substr(0, 20) + std::string(40, '\xff') + packed.substr(60), 2 << 20},
      {"over the limit", packed, 64 * 1024},
      {"exactly one byte over", deflate_text(std::string(1001, 'x'), 31), 1000},
      {"empty input", "", 100},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(quarnex_proxy::inflate_body(c.input, c.limit).ok()) << c.name;
  }
  EXPECT_TRUE(quarnex_proxy::inflate_body(deflate_text(std::string(1000, 'x'), 31), 1000).ok());
}

}  // namespace

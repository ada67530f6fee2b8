// Properties of the encodings on inputs the reference corpus cannot hold: malformed
// UTF-8, megabyte-long pieces, concurrent first use; and agreement of the two merge
// implementations.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tokenizer/bpe_tables.h"
#include "tokenizer/byte_pair.h"
#include "tokenizer/encoding.h"

namespace quarnex_core::tokenizer {
namespace {

// Fills n bytes with the low eight bits of successive generator outputs, so any byte value can
// appear, including zero and invalid UTF-8.
std::string random_bytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Random text drawn from a small alphabet of ASCII, multi-byte and malformed pieces.
std::string random_mixed(std::mt19937& rng, size_t pieces) {
  static const char* const kParts[] = {
      "a",    "Z",       "'s",           " ",        "  ",       "\n", "\r\n",
      "\t",   "7",       "42",           "é",        "\xcc\x81", "中", "\xf0\x9f\x98\x80",
      "\xff", "\xc3",    "\xed\xa0\x80", "\xe2\x82", "<|",       "|>", "/",
      "!",    "\xc2\xa0"};
  std::string s;
  // Picks each piece uniformly by index. Because some pieces are malformed, invalid sequences land
  // at random positions between valid text.
  for (size_t i = 0; i < pieces; ++i) s += kParts[rng() % std::size(kParts)];
  return s;
}

TEST(EncodingTest, AnyBytesRoundTripAndCountAsEncoded) {
  // A fixed seed makes the inputs identical on every run, so any failure reproduces.
  std::mt19937 rng(12345);
  for (EncodingId id : ALL_ENCODINGS) {
    const Encoding& encoding = get_encoding(id);
    for (int i = 0; i < 200; ++i) {
      // Odd iterations use up to 299 raw random bytes, and even ones join up to 119 mixed pieces.
      std::string text = i % 2 ? random_bytes(rng, rng() % 300) : random_mixed(rng, rng() % 120);
      std::vector<uint32_t> ids = encoding.encode(text);
      EXPECT_EQ(encoding.count(text), ids.size()) << encoding.name();
      // Decoding the ids must give back the exact input bytes, malformed ones included.
      EXPECT_EQ(encoding.decode(ids), text) << encoding.name();
    }
  }
}

TEST(EncodingTest, SpecialTokensAreOneTokenAnywhere) {
  const Encoding& harmony = get_encoding(EncodingId::kO200kHarmony);
  const Encoding& base = get_encoding(EncodingId::kO200kBase);
  EXPECT_EQ(harmony.encode("<|start|>"), std::vector<uint32_t>{200006});
  EXPECT_EQ(harmony.encode("<|reserved_201087|>"), std::vector<uint32_t>{201087});
  // A reserved name with the next number is not a special token and splits into several tokens.
  EXPECT_GT(harmony.count("<|reserved_201088|>"), 1u);
  // The base encoding does not treat the start marker as special.
  EXPECT_GT(base.count("<|start|>"), 1u);
  // The end-of-text marker stays special even right after ordinary text, giving one id for x and
  // one for the marker.
  EXPECT_EQ(base.encode("x<|endoftext|>"), (std::vector<uint32_t>{87, 199999}));
  // The fill-in-the-middle marker is a single token only in the edit variant, not in p50k base.
  EXPECT_EQ(get_encoding(EncodingId::kP50kEdit).count("<|fim_middle|>"), 1u);
  EXPECT_GT(get_encoding(EncodingId::kP50kBase).count("<|fim_middle|>"), 1u);
}

TEST(EncodingTest, NamesResolve) {
  for (EncodingId id : ALL_ENCODINGS) {
    // Each name maps back to its id, and the encoding object reports that same name.
    EXPECT_EQ(encoding_from_name(encoding_name(id)), id);
    EXPECT_EQ(get_encoding(id).name(), encoding_name(id));
  }
  EXPECT_EQ(encoding_from_name("gpt2"), EncodingId::kR50kBase);
  // Name lookup is case-sensitive, so an upper-cased name is rejected. An alias such as gpt2 still
  // resolves.
  EXPECT_EQ(encoding_from_name("O200K_BASE"), std::nullopt);
}

// The heap merge must choose exactly the pairs the scan chooses.
TEST(BytePairMergeTest, HeapAgreesWithScan) {
  const EmbeddedTables& tables = embedded_tables();
  std::mt19937 rng(777);
  const std::string alphabets[] = {
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/",  // Base64-like
      "aaaaaaaab",                                                         // long runs of one letter
      " \t\n",
      "etaoinshrdlu",
  };
  for (const EmbeddedRankTable& t : tables.tables) {
    // Every embedded rank table is rebuilt and run through both merge methods.
    RankTable table(t.bytes, t.lengths, t.ranks, t.count);
    for (int i = 0; i < 300; ++i) {
      const std::string& alphabet = alphabets[i % std::size(alphabets)];
      std::string piece;
      // Pieces are 2 to 128 bytes long. The alphabet rotates with i, and every tenth piece is
      // replaced by random bytes of the same length.
      size_t n = 2 + rng() % 127;
      for (size_t k = 0; k < n; ++k) piece += alphabet[rng() % alphabet.size()];
      if (i % 10 == 0) piece = random_bytes(rng, n);
      std::vector<uint32_t> scan, heap;
      size_t scan_count = byte_pair_merge(piece, table, &scan, MergeMethod::kScan);
      size_t heap_count = byte_pair_merge(piece, table, &heap, MergeMethod::kHeap);
      // Both methods must produce identical token sequences. Each returned count must equal the
      // number of ids written.
      EXPECT_EQ(scan, heap) << piece;
      EXPECT_EQ(scan_count, scan.size());
      EXPECT_EQ(heap_count, heap.size());
    }
  }
}

// A megabyte-long single piece goes through the heap merge; a quadratic merge would
// not finish.
TEST(EncodingTest, MegabytePiecesEncode) {
  std::mt19937 rng(99);
  std::string base64;
  const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < (1 << 20); ++i) base64 += digits[rng() % 64];
  // The inputs are a megabyte of one letter, a megabyte of random base64-alphabet text, and a
  // megabyte of spaces followed by x.
  const std::string inputs[] = {std::string(1 << 20, 'a'), base64, std::string(1 << 20, ' ') + "x"};
  for (EncodingId id : {EncodingId::kO200kBase, EncodingId::kR50kBase}) {
    const Encoding& encoding = get_encoding(id);
    for (const std::string& text : inputs) {
      std::vector<uint32_t> ids = encoding.encode(text);
      EXPECT_EQ(encoding.count(text), ids.size());
      // Even at this size, count must match the length of encode, and decoding must restore the
      // input.
      EXPECT_EQ(encoding.decode(ids), text);
    }
  }
}

TEST(EncodingTest, ConcurrentFirstUseBuildsOneSharedEncoding) {
  const std::string text = "Concurrent first use of every encoding <|endoftext|> 12345 héllo";
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the test itself needs no locking.
  std::vector<std::vector<const Encoding*>> seen(8);
  std::vector<std::vector<uint64_t>> counts(8);
  for (int t = 0; t < 8; ++t) {
    // Eight threads each fetch every encoding and record both its address and the count for one
    // shared text.
    threads.emplace_back([&, t] {
      for (EncodingId id : ALL_ENCODINGS) {
        const Encoding& e = get_encoding(id);
        seen[t].push_back(&e);
        counts[t].push_back(e.count(text));
      }
    });
  }
  // All threads are joined before comparing, so every slot is complete.
  for (std::thread& th : threads) th.join();
  for (int t = 1; t < 8; ++t) {
    // Identical addresses in every thread show that each id yields one shared encoding object.
    // Equal counts show that each thread saw a fully built encoding.
    EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(counts[t], counts[0]);
  }
}

}  // namespace
}  // namespace quarnex_core::tokenizer

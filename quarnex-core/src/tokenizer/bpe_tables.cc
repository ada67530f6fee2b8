/*
 * Parses the byte-pair tables linked into the binary into views pointing straight into that data:
 * Reader walks the layout with bounds checks, parse validates each field, and embedded_tables
 * parses on first use; any malformed field aborts the process through corrupt.
 */
#include "tokenizer/bpe_tables.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics.h"

// Linked in by quarnex_embed (see quarnex-core/cmake/tokenizer.cmake).
extern "C" const unsigned char quarnex_bpe_tables[];
extern "C" const unsigned char quarnex_bpe_tables_end[];

namespace quarnex_core::tokenizer {
namespace {

[[noreturn]] void corrupt(const char* what) {
  diagnostics::write_formatted("quarnex: embedded byte-pair tables are malformed (%s)\n", what);
  std::abort();
}

// Bounds-checked reader over the layout written by the generator.
class Reader {
 public:
  Reader(const uint8_t* begin, const uint8_t* end) : p_(begin), end_(end) {}

  uint32_t u32() {
    const uint8_t* b = take(4);
    uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
  }

  // `n` bytes, then padding to a multiple of 4 from the start of the data.
  const uint8_t* bytes(size_t n) {
    const uint8_t* b = take(n);
    skip_padding();
    return b;
  }

  void skip_padding() {
    size_t offset = static_cast<size_t>(p_ - quarnex_bpe_tables);
    // Padding is measured from quarnex_bpe_tables, not from the field start: after 5 bytes ending
    // at offset 17, (4 - 1) % 4 = 3 pad bytes bring p_ to 20.
    take((4 - offset % 4) % 4);
  }

 private:
  const uint8_t* take(size_t n) {
    // Compares the bytes left against n rather than computing p_ + n, so a huge n cannot step the
    // pointer past end_.
    if (static_cast<size_t>(end_ - p_) < n) corrupt("truncated");
    const uint8_t* b = p_;
    p_ += n;
    return b;
  }

  const uint8_t* p_;
  const uint8_t* end_;
};

EmbeddedTables parse() {
  Reader r(quarnex_bpe_tables, quarnex_bpe_tables_end);
  if (std::memcmp(r.bytes(4), "QBPE", 4) != 0) corrupt("magic");
  if (r.u32() != 1) corrupt("version");
  EmbeddedTables out;
  uint32_t table_count = r.u32();
  uint32_t encoding_count = r.u32();
  for (uint32_t t = 0; t < table_count; ++t) {
    EmbeddedRankTable table;
    table.count = r.u32();
    uint32_t byte_count = r.u32();
    table.ranks = reinterpret_cast<const uint32_t*>(r.bytes(table.count * 4));
    table.lengths = r.bytes(table.count);
    table.bytes = r.bytes(byte_count);
    size_t total = 0;
    // Each token length is one byte and they must sum to byte_count, so consecutive tokens
    // partition the bytes block exactly.
    for (size_t i = 0; i < table.count; ++i) total += table.lengths[i];
    if (total != byte_count) corrupt("token lengths");
    out.tables.push_back(table);
  }
  for (uint32_t e = 0; e < encoding_count; ++e) {
    EmbeddedEncoding enc;
    uint32_t name_length = r.u32();
    enc.name = std::string_view(reinterpret_cast<const char*>(r.bytes(name_length)), name_length);
    uint32_t pattern = r.u32();
    // Rejects values past kO200k before the cast, so enc.pattern only holds enumerators up to that
    // one.
    if (pattern > static_cast<uint32_t>(PatternKind::kO200k)) corrupt("pattern");
    enc.pattern = static_cast<PatternKind>(pattern);
    enc.table = r.u32();
    if (enc.table >= out.tables.size()) corrupt("table index");
    uint32_t special_count = r.u32();
    for (uint32_t s = 0; s < special_count; ++s) {
      uint32_t id = r.u32();
      uint32_t length = r.u32();
      enc.specials.emplace_back(std::string_view(reinterpret_cast<const char*>(r.bytes(length)), length), id);
    }
    out.encodings.push_back(std::move(enc));
  }
  return out;
}

}  // namespace

const EmbeddedTables& embedded_tables() {
  // Function-local static initialization parses exactly once even when first called from several
  // threads; never deleting the object keeps the reference valid during static destruction.
  static const EmbeddedTables* tables = new EmbeddedTables(parse());  // never released
  return *tables;
}

}  // namespace quarnex_core::tokenizer

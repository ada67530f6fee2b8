// Fuzzes the JSON parser. Properties checked on every input:
//   1. parsing never crashes, hangs or leaks (the sanitizers watch);
//   2. an accepted document prints to compact JSON that parses back to an equal
//      document and prints identically (print/parse round trip is stable);
//   3. an accepted document's strings are valid UTF-8 (checked printing succeeds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/parse.h"
#include "json/print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarnex_core::json;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = parse(text);
  if (!doc.ok()) return 0;
  auto printed = print_checked(*doc);
  if (!printed.ok()) std::abort();
  auto again = parse(*printed);
  if (!again.ok() || !(*again == *doc)) std::abort();
  if (to_compact(*again) != *printed) std::abort();
  return 0;
}

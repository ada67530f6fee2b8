// NFKC through ICU's Normalizer2 on UTF-8 (see normalize.h).
#include "text/normalize.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <climits>

#include "text/utf8.h"

namespace quarnex_core::text {
namespace {

const icu::Normalizer2* nfkc_instance() {
  // Looked up once per process as a function-local static; a failed lookup is kept as nullptr, and
  // both callers then give up on normalising.
  static const icu::Normalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return instance;
}

}  // namespace

bool is_nfkc(std::string_view text) {
  // NFKC leaves ASCII unchanged, so the common case skips validation and ICU.
  if (is_ascii(text)) return true;
  if (!is_valid_utf8(text)) return false;
  const icu::Normalizer2* n = nfkc_instance();
  // Without the ICU instance the answer is false, so nfkc goes on to its own nullptr check and
  // returns the text as is.
  if (n == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool yes = n->isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
  return U_SUCCESS(status) && yes;
}

std::string nfkc(std::string_view text) {
  if (is_nfkc(text)) return std::string(text);
  const std::string valid = is_valid_utf8(text) ? std::string() : to_valid_utf8(text);
  const std::string_view source = valid.empty() ? text : std::string_view(valid);
  const icu::Normalizer2* n = nfkc_instance();
  // ICU lengths are int32_t, so longer texts, like a missing normaliser, come back repaired but
  // not normalised.
  if (n == nullptr || source.size() > INT32_MAX) return std::string(source);
  std::string out;
  out.reserve(source.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  n->normalizeUTF8(0, icu::StringPiece(source.data(), static_cast<int32_t>(source.size())), sink, nullptr, status);
  // On an ICU error the partial output is dropped and the repaired input returned.
  if (U_FAILURE(status)) return std::string(source);
  return out;
}

}  // namespace quarnex_core::text

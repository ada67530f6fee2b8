// Sentence boundaries through ICU's sentence BreakIterator over a UTF-8 UText: the
// root locale's rules are exactly the default rules of UAX #29 (ICU runs the Unicode
// test file against them), and a UTF-8 UText reports native indexes, which are byte
// offsets, so no UTF-16 copy is made.
#include "text/sentence_break.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <climits>
#include <memory>

#include "text/utf8.h"

namespace quarnex_core::text {
namespace {

// ICU positions are 32-bit; longer texts are segmented in windows of this size, each
// ending on a character boundary (a boundary is then forced between windows).
constexpr size_t kWindow = INT32_MAX - 4;

// A sentence iterator for the calling thread, cloned from one built for the process.
icu::BreakIterator* thread_iterator() {
  static const std::unique_ptr<icu::BreakIterator> prototype = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) it.reset();
    return it;
  }();
  thread_local std::unique_ptr<icu::BreakIterator> local(prototype ? prototype->clone() : nullptr);
  return local.get();
}

// Calls `emit` with every boundary of the window after its start, in order, the
// window's end last; `last` is the boundary emitted before the window.
template <typename Emit>
void window_boundaries(std::string_view window, size_t offset, size_t last, Emit&& emit) {
  icu::BreakIterator* it = thread_iterator();
  if (it == nullptr) {  // ICU data missing: the whole window is one sentence
    emit(offset + window.size());
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, window.data(), static_cast<int64_t>(window.size()), &status);
  // The iterator keeps a shallow clone of `ut` that points at the caller's bytes; it
  // is never read after this function and is re-pointed by the thread's next call.
  if (U_SUCCESS(status)) it->setText(&ut, status);
  if (U_SUCCESS(status)) {
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
      last = offset + static_cast<size_t>(b);
      emit(last);
    }
  }
  utext_close(&ut);
  if (last != offset + window.size()) emit(offset + window.size());
}

// Runs `emit` over every boundary after 0, window by window.
template <typename Emit>
void all_boundaries(std::string_view text, Emit&& emit) {
  size_t offset = 0;
  while (offset < text.size()) {
    const std::string_view rest = text.substr(offset);
    size_t len = prefix_on_char_boundary(rest, kWindow);
    if (len == 0) len = rest.size() < 4 ? rest.size() : 4;  // cannot happen for valid sizes
    window_boundaries(rest.substr(0, len), offset, offset, emit);
    offset += len;
  }
}

}  // namespace

std::vector<size_t> sentence_boundaries(std::string_view text) {
  std::vector<size_t> out{0};
  all_boundaries(text, [&out](size_t b) { out.push_back(b); });
  return out;
}

void for_each_sentence(std::string_view text, const std::function<void(std::string_view)>& visit) {
  size_t last = 0;
  all_boundaries(text, [&](size_t b) {
    if (b <= last) return;
    visit(text.substr(last, b - last));
    last = b;
  });
}

std::vector<std::string_view> sentence_segments(std::string_view text) {
  std::vector<std::string_view> out;
  for_each_sentence(text, [&out](std::string_view segment) { out.push_back(segment); });
  return out;
}

}  // namespace quarnex_core::text

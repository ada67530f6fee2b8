/*
 * Finds fenced code in the compressible texts of a request and either reads it or rebuilds it.
 * Both request walkers number segments by position in the compressible list, and that count
 * includes entries whose value is not a string. Blocks are numbered by one shared counter, so a
 * key taken while reading names the same block during a later rewrite.
 */
#include "stages/skeleton/fenced_code.h"

#include <vector>

#include "json/pointer.h"
#include "json/value.h"
#include "provider/content_view.h"
#include "provider/provider.h"

namespace quarnex_core::stages::skeleton {

namespace {

// Calls `on_match(match, block)` for every fence match of `text`, numbering them.
template <typename OnMatch>
void for_each_fence(std::string_view text, OnMatch&& on_match) {
  // Counts every match, known tag or not, so block numbers agree between reading and rewriting.
  size_t block = 0;
  FENCE->for_each(text, [&](const regex::Match& m) { on_match(m, block++); });
}

}  // namespace

std::string rewrite_fences(std::string_view text, size_t segment, const BlockTransform& transform) {
  std::string out;
  size_t copied = 0;
  for_each_fence(text, [&](const regex::Match& m, size_t block) {
    out.append(text, copied, m.start() - copied);
    copied = m.end();
    const LangSpec* spec = lang_for(m.group(1));
    if (spec == nullptr) {
      out.append(m.str());
      return;
    }
    // The opening line is closed with a bare line feed, so a CRLF there becomes LF.
    out += "```";
    out += m.group(1);
    out += m.group(2);
    out += '\n';
    out += transform(FencedBlock{segment, block, m.group(3), spec});
    out += "```";
  });
  // With no match, copied stays 0, because every match ends past offset 0; the input is then
  // returned as it is.
  if (copied == 0) return std::string(text);
  out.append(text, copied, std::string_view::npos);
  return out;
}

void rewrite_fenced_code(ir::Request& request, const provider::Provider& provider, const BlockTransform& transform) {
  const provider::ContentView view(request, provider);
  const std::vector<const provider::ContentText*> texts = view.compressible();
  for (size_t p = 0; p < texts.size(); ++p) {
    std::string* value = provider::text_of(request, *texts[p]);
    if (value == nullptr) continue;
    std::string rewritten = rewrite_fences(*value, p, transform);
    if (rewritten != *value) *value = std::move(rewritten);
  }
}

void for_each_fenced_block(const ir::Request& request, const provider::Provider& provider,
                           const std::function<void(const FencedBlock&)>& visit) {
  const provider::ContentView view(request, provider);
  const std::vector<const provider::ContentText*> texts = view.compressible();
  for (size_t p = 0; p < texts.size(); ++p) {
    const std::string* value = provider::text_of(request, *texts[p]);
    if (value == nullptr) continue;
    for_each_fence(*value, [&](const regex::Match& m, size_t block) {
      if (const LangSpec* spec = lang_for(m.group(1))) visit(FencedBlock{p, block, m.group(3), spec});
    });
  }
}

}  // namespace quarnex_core::stages::skeleton

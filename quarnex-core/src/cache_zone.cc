/*
 * Collects content-text pointers from one content view of the request: those the view marks frozen
 * go into a set, and those it lists as compressible go into a list in the view's order.
 */
#include "cache_zone.h"

#include "provider/content_view.h"

namespace quarnex_core::cache_zone {

hash::StringSet frozen_pointers(const ir::Request& request, const provider::Provider& provider) {
  hash::StringSet frozen;
  // A body that is not a JSON object gives an empty set without building a view.
  if (!request.body.is_object()) return frozen;
  const provider::ContentView view(request, provider);
  for (const provider::ContentText& text : view.texts()) {
    if (text.frozen) frozen.insert(text.pointer);
  }
  return frozen;
}

std::vector<std::string> compressible_pointers(const ir::Request& request, const provider::Provider& provider) {
  const provider::ContentView view(request, provider);
  std::vector<std::string> out;
  for (const provider::ContentText* text : view.compressible()) {
    out.push_back(text->pointer);
  }
  return out;
}

}  // namespace quarnex_core::cache_zone

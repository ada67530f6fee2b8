// The frozen prompt-cache prefix and the compressible content.
//
// `frozen_pointers` lists the content strings of the prefix the body's cache markers
// freeze; `compressible_pointers` lists, in document order, the content strings stages
// may rewrite: not frozen, not part of any system prompt or instructions, and not in a
// turn written by the system. Both read the content view of the request (see
// provider/content_view.h), which holds the same answers per text. Pure functions of
// the request; safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "hash/keyed_hash.h"
#include "ir.h"
#include "json/value.h"
#include "provider/frozen_prefix.h"
#include "provider/provider.h"

namespace quarnex_core::cache_zone {

// Whether a member named "cache_control" appears anywhere in the value.
using provider::has_cache_control;

// The content text pointers of the frozen prefix.
hash::StringSet frozen_pointers(const ir::Request& request, const provider::Provider& provider);

// The content text pointers stages may rewrite, in document order.
std::vector<std::string> compressible_pointers(const ir::Request& request, const provider::Provider& provider);

}  // namespace quarnex_core::cache_zone

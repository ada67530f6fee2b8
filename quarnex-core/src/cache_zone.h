// The frozen prompt-cache prefix and the compressible content.
//
// A `cache_control` member on the system prompt or on a message asks the provider to
// cache everything up to and including that point, so rewriting any text there would
// defeat the cache. `frozen_pointers` lists the content strings of that prefix;
// `compressible_pointers` lists, in document order, the content strings stages may
// rewrite: not frozen, not part of any system prompt or instructions, and not in a
// turn written by the system. Pure functions of the request; safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "hash/keyed_hash.h"
#include "ir.h"
#include "json/value.h"
#include "provider/provider.h"

namespace quarnex_core::cache_zone {

// Whether a member named "cache_control" appears anywhere in the value.
bool has_cache_control(const json::Value& value);

// The content text pointers of the frozen prefix.
hash::StringSet frozen_pointers(const ir::Request& request,
                                const provider::Provider& provider);

// The content text pointers stages may rewrite, in document order.
std::vector<std::string> compressible_pointers(const ir::Request& request,
                                               const provider::Provider& provider);

}  // namespace quarnex_core::cache_zone

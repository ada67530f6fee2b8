// Finding and rebuilding Markdown code fences in the compressible text of a request.
//
// Segments are the compressible pointers of the request (in their order) whose value
// is a string; blocks are the fence matches within a segment, numbered from 0 in text
// order whether or not their tag names a known language. Only blocks whose tag has a
// language specification are handed to the callers' functions; other matches and
// the text between matches are copied as they are. A rebuilt block reads three
// backticks, the tag, the rest of the opening line, "\n", the code, three backticks.
// Pure functions of their arguments; any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "gate.h"
#include "stages/skeleton/code_language.h"

namespace quarnex_core::stages::skeleton {

struct FencedBlock {
  size_t segment = 0;  // index in the compressible-pointer list
  size_t block = 0;    // index of the fence match within the segment
  std::string_view code;
  const LangSpec* spec = nullptr;  // never null for the blocks handed out
};

// The new code of a block.
using BlockTransform = std::function<std::string(const FencedBlock&)>;

// `text` with every recognized block rebuilt around its transformed code.
std::string rewrite_fences(std::string_view text, size_t segment, const BlockTransform& transform);

// Rewrites the recognized blocks of every compressible string; a string is stored
// back only when it changed.
void rewrite_fenced_code(ir::Request& request, const provider::Provider& provider, const BlockTransform& transform);

// Calls `visit(const FencedBlock&)` for every recognized block, in order.
void for_each_fenced_block(const ir::Request& request, const provider::Provider& provider,
                           const std::function<void(const FencedBlock&)>& visit);

}  // namespace quarnex_core::stages::skeleton

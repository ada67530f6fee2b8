// One block of code parsed with a language's tree-sitter grammar, and the walk over
// its nodes.
//
// A SyntaxTree owns the tree-sitter tree; the code it was parsed from must outlive it
// whenever node texts are read. `walk` visits nodes depth first with a tree cursor, so
// however deeply the code nests, the walk never grows the call stack. Parsing builds
// a fresh parser per call and shares nothing, so any thread may parse.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <tree_sitter/api.h>

#include "stages/skeleton/code_language.h"

namespace quarnex_core::stages::skeleton {

class SyntaxTree {
 public:
  // The tree of `code`, or nothing when the grammar cannot be loaded (its ABI outside
  // the library's range), the code is too long for the parser, or the code does not
  // parse (the tree holds an error or a missing node).
  static std::optional<SyntaxTree> parse(std::string_view code, const LangSpec& spec);

  TSNode root() const { return ts_tree_root_node(tree_.get()); }

 private:
  struct Deleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
  };
  explicit SyntaxTree(TSTree* tree) : tree_(tree) {}
  std::unique_ptr<TSTree, Deleter> tree_;
};

// The node's kind (tree-sitter's type name).
inline std::string_view node_kind(TSNode node) { return ts_node_type(node); }

// The node's source text; empty when its range lies outside `code`.
std::string_view node_text(std::string_view code, TSNode node);

// Visits `node` and its descendants in document order (named and anonymous nodes);
// `visit(TSNode)` returns whether to go into the node's children.
template <typename Visit>
void walk(TSNode node, Visit&& visit) {
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  for (;;) {
    if (visit(ts_tree_cursor_current_node(&cursor)) && ts_tree_cursor_goto_first_child(&cursor)) continue;
    bool done = false;
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        done = true;
        break;
      }
    }
    if (done) break;
  }
  ts_tree_cursor_delete(&cursor);
}

}  // namespace quarnex_core::stages::skeleton

#include "stages/skeleton/syntax_tree.h"

#include <cstdint>
#include <limits>

namespace quarnex_core::stages::skeleton {

namespace {

struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

}  // namespace

std::optional<SyntaxTree> SyntaxTree::parse(std::string_view code, const LangSpec& spec) {
  if (code.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  if (!ts_parser_set_language(parser.get(), spec.grammar())) return std::nullopt;
  TSTree* tree = ts_parser_parse_string(parser.get(), nullptr, code.data(), static_cast<uint32_t>(code.size()));
  if (tree == nullptr) return std::nullopt;
  SyntaxTree parsed(tree);
  // Error recovery always yields a tree; one holding errors is code that did not parse.
  if (ts_node_has_error(parsed.root())) return std::nullopt;
  return parsed;
}

std::string_view node_text(std::string_view code, TSNode node) {
  const size_t start = ts_node_start_byte(node);
  const size_t end = ts_node_end_byte(node);
  if (start > end || end > code.size()) return {};
  return code.substr(start, end - start);
}

}  // namespace quarnex_core::stages::skeleton

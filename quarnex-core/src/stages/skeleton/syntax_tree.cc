#include "stages/skeleton/syntax_tree.h"

#include <cstdint>
#include <limits>

namespace quarnex_core::stages::skeleton {

namespace {

struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

const char* read_code(void* payload, uint32_t byte_index, TSPoint, uint32_t* bytes_read) {
  const std::string_view code = *static_cast<const std::string_view*>(payload);
  if (byte_index >= code.size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<uint32_t>(code.size() - byte_index);
  return code.data() + byte_index;
}

// Stops the parse once every parse version is recovering from an error: the tree
// would hold an error and be rejected anyway, and error recovery is where garbage
// input costs the most.
bool stop_at_error(TSParseState* state) { return state->has_error; }

}  // namespace

std::optional<SyntaxTree> SyntaxTree::parse(std::string_view code, const LangSpec& spec) {
  if (code.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  if (!ts_parser_set_language(parser.get(), spec.grammar())) return std::nullopt;
  const TSInput input{&code, read_code, TSInputEncodingUTF8, nullptr};
  const TSParseOptions options{nullptr, stop_at_error};
  TSTree* tree = ts_parser_parse_with_options(parser.get(), nullptr, input, options);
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

// The tool-definition stage ("tool_trim" when it trims descriptions, else "tools"):
// cuts the cost of the tool definitions an agent request resends on every turn, in
// three independent ways, each behind its own switch:
//
// 1. selection: on the opening turn only, drops the tools the conversation gives no
//    reason to call: tools that share no content word with the recent conversation
//    text (BM25F over name, parameter names and description) and whose name is not
//    written verbatim in any text. When no tool would stay, all stay.
// 2. schema minification of every tool's parameters (tool_schema.h);
// 3. description shortening of every tool, through the adapter.
//
// Selection never runs on later turns, so a running conversation's tool list (and a
// cached tool prefix) never changes under it. The stage only touches tools, never
// content text. It holds only its settings; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "config/dense_config.h"
#include "gate.h"
#include "hash/keyed_hash.h"
#include "json/value.h"
#include "text/stopwords.h"

namespace quarnex_core::stages::tool_definitions {

struct ToolSettings {
  uint64_t tool_max_desc_chars = 300;  // description limit, in characters
  bool tool_select = false;            // drop irrelevant tools on the first turn
  bool tool_trim_desc = false;         // shorten descriptions
  bool tool_minify_schema = false;     // minify parameter schemas

  static ToolSettings from_config(const config::DenseConfig& config) {
    return ToolSettings{.tool_max_desc_chars = config.tool_max_desc_chars,
                        .tool_select = config.tool_select,
                        .tool_trim_desc = config.tool_trim_desc,
                        .tool_minify_schema = config.tool_minify_schema};
  }
};

std::unique_ptr<gate::Transform> make_tool_stage(ToolSettings settings);

using WordSet = hash::StringSet;

struct BagEntry {
  std::string term;
  uint32_t count = 0;
};
using Bag = std::vector<BagEntry>;

// The three fields of one tool, as bags of content words.
struct ToolDoc {
  Bag name;
  Bag properties;
  Bag description;
};

// The distinct pieces of `text` (already lower-cased): words at UAX #29 boundaries
// that hold a letter or digit, split again at every "_", keeping pieces of at least
// two bytes that are not stop words.
WordSet content_words(std::string_view text, const text::StopwordSet& stopwords);

// A bag with every word counted once.
Bag bag(const WordSet& words);

// The content words of the property names of a tool's parameter schema: the keys of
// "/input_schema/properties" (else "/parameters/properties"), in order, joined with
// spaces and lower-cased. Empty when there is no such object.
Bag prop_name_bag(const json::Value& holder, const text::StopwordSet& stopwords);

// BM25F relevance of each document to the query terms (fields weighted name 4,
// property names 2, description 1; b = 0.75, k1 = 1.2). A score is positive exactly
// when the document holds a query term.
std::vector<double> bm25f_scores(const WordSet& query_terms, const std::vector<ToolDoc>& docs);

}  // namespace quarnex_core::stages::tool_definitions

// The stage works in four passes over the fenced code of the compressible texts:
//  1. the question's terms: words of the question turn and of short texts, with the
//     subtokens of identifiers written in camel case or with separators;
//  2. a scan that parses every recognized block, records its functions (the nodes of
//     the language's function kinds that have a body; nested functions belong to
//     their outer one) with the identifier subtokens they use, and the identifiers
//     of the block's imports;
//  3. grading: a function scores the number of question terms it uses, plus one when
//     its block imports something the matching blocks import too; the best few stay
//     whole;
//  4. the rewrite, which replaces bodies (or whole functions) from the end of each
//     block backwards so that earlier offsets stay valid.
// Without question terms every function becomes a skeleton. Tree walks use a tree
// cursor, never recursion.
#include "stages/skeleton/skeleton.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "json/pointer.h"
#include "json/value.h"
#include "provider/content_view.h"
#include "provider/provider.h"
#include "provider/request_shape.h"
#include "stages/skeleton/fenced_code.h"
#include "stages/skeleton/syntax_tree.h"
#include "text/lex_words.h"
#include "text/stopwords.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::stages::skeleton {

namespace {

// Texts outside the question turn join the query only up to this many characters, counted by
// char_count, so 599 passes and 600 does not.
constexpr size_t SHORT_TEXT_MAX_CHARS = 599;

bool contains(std::initializer_list<std::string_view> kinds, std::string_view kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Counts a last line that has no newline: a, newline, b gives 2; with a trailing newline it still
// gives 2; an empty text gives 0.
size_t line_count(std::string_view text) {
  const size_t newlines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  return newlines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The function's body node, or a null node.
TSNode body_of(TSNode fn, const LangSpec& spec) {
  // With body_by_field, the body counts only when its kind is a body kind; otherwise the null node
  // makes collect_fns skip the function, e.g. one whose body field is of any other kind.
  if (spec.body_by_field) {
    const TSNode body = ts_node_child_by_field_name(fn, "body", 4);
    if (!ts_node_is_null(body) && contains(spec.body_kinds, node_kind(body))) return body;
    return TSNode{};
  }
  // Otherwise the first direct child of a body kind wins; the cursor is deleted on both paths.
  TSTreeCursor cursor = ts_tree_cursor_new(fn);
  TSNode found{};
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      const TSNode child = ts_tree_cursor_current_node(&cursor);
      if (contains(spec.body_kinds, node_kind(child))) {
        found = child;
        break;
      }
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
  return found;
}

// Applies a single code point lowercase mapping, so each input code point gives exactly one output
// code point.
void append_lower(std::string& out, char32_t c) {
  text::append_utf8(out, static_cast<uint32_t>(u_tolower(static_cast<UChar32>(c))));
}

// The code with the functions graded by `tier_of(i)`.
template <typename TierOf>
std::string skeletonize_with(std::string_view code, const LangSpec& spec, TierOf&& tier_of) {
  // Reparses here. Index i follows the start order of collect_fns, the same order scan_request
  // recorded, so TierKey function numbers line up.
  const std::vector<FnRecord> fns = collect_fns(code, spec);
  struct Replacement {
    size_t start, end;
    std::string_view with;
  };
  std::vector<Replacement> replacements;
  for (size_t i = 0; i < fns.size(); ++i) {
    const Tier tier = tier_of(i);
    if (tier == Tier::KeepWhole) continue;
    if (tier == Tier::Skeleton) {
      replacements.push_back({fns[i].body_start, fns[i].body_end, spec.placeholder});
    } else {
      replacements.push_back({fns[i].start, fns[i].end, {}});
    }
  }
  // Applying replacements from the highest start down keeps earlier offsets valid. Ranges never
  // nest, because collect_fns does not descend into a recorded function.
  std::stable_sort(replacements.begin(), replacements.end(),
                   [](const Replacement& a, const Replacement& b) { return a.start > b.start; });
  std::string out(code);
  for (const Replacement& r : replacements) {
    // Skips empty ranges and ranges past the current end instead of letting replace throw.
    if (r.start >= r.end || r.end > out.size()) continue;
    out.replace(r.start, r.end - r.start, r.with);
  }
  return out;
}

// Iterates the smaller set and looks each term up in the larger; if either set is empty, they
// share nothing.
bool shares_term(const TermSet& a, const TermSet& b) {
  const TermSet& small = a.size() <= b.size() ? a : b;
  const TermSet& large = a.size() <= b.size() ? b : a;
  return std::any_of(small.begin(), small.end(), [&](const std::string& t) { return large.contains(t); });
}

class SkeletonStage final : public gate::Transform {
 public:
  explicit SkeletonStage(SkeletonSettings settings) : settings_(settings) {}

  std::string_view name() const override { return "skeleton"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::TokenGated; }
  gate::Scope scope() const override { return gate::Scope::Conversation; }
  // True because bodies are replaced and unmatched functions may be removed.
  bool discards_content() const override { return true; }

  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    const TermSet terms = query_terms(request, provider);
    // With no terms, every recognized function becomes a skeleton and the drop settings are not
    // consulted.
    if (terms.empty()) {
      rewrite_fenced_code(request, provider, [](const FencedBlock& b) { return skeletonize_code(b.code, *b.spec); });
      return Ok{};
    }
    // Tiers are decided over all blocks of the request before any text changes, because grading
    // compares functions across blocks.
    const std::map<TierKey, Tier> tiers =
        assign_tiers(score_candidates(scan_request(request, provider), terms), settings_);
    rewrite_fenced_code(request, provider, [&](const FencedBlock& b) {
      return skeletonize_with(b.code, *b.spec, [&](size_t i) {
        const auto it = tiers.find(TierKey{b.segment, b.block, i});
        // A function with no key, e.g. one from a block the scan did not record, becomes a
        // skeleton.
        return it == tiers.end() ? Tier::Skeleton : it->second;
      });
    });
    return Ok{};
  }

 private:
  SkeletonSettings settings_;
};

}  // namespace

std::unique_ptr<gate::Transform> make_skeleton_stage(SkeletonSettings settings) {
  return std::make_unique<SkeletonStage>(settings);
}

// Adds the whole identifier lowercased. It then adds its parts, split at every character that is
// neither alphabetic nor a digit, and before an uppercase letter that follows a lowercase one.
// Anything of one code point is dropped. getUserID yields getuserid, get, user and id; the run ID
// is not split.
void split_subtokens(std::string_view identifier, TermSet& set) {
  std::string whole;
  size_t chars = 0;
  for (size_t pos = 0; pos < identifier.size();) {
    const text::Decoded d = text::decode_at(identifier, pos);
    append_lower(whole, d.code_point);
    ++chars;
    pos += d.length;
  }
  if (chars > 1) set.insert(std::move(whole));

  std::string part;
  size_t part_chars = 0;
  const auto flush = [&] {
    if (part_chars > 1) set.insert(part);
    part.clear();
    part_chars = 0;
  };
  // -1 marks that there is no previous letter, so the first letter after a separator never
  // triggers a case split.
  UChar32 previous = -1;
  for (size_t pos = 0; pos < identifier.size();) {
    const text::Decoded d = text::decode_at(identifier, pos);
    pos += d.length;
    const auto c = static_cast<UChar32>(d.code_point);
    if (!u_isUAlphabetic(c) && !u_isdigit(c)) {
      flush();
      previous = -1;
      continue;
    }
    if (previous >= 0 && u_isupper(c) && u_islower(previous)) flush();
    append_lower(part, d.code_point);
    ++part_chars;
    previous = c;
  }
  flush();
}

// Matches any node kind whose name contains identifier, at any depth below node. Text that is not
// valid UTF-8 is skipped, so it is never decoded.
void collect_identifiers(std::string_view code, TSNode node, TermSet& set) {
  walk(node, [&](TSNode n) {
    const std::string_view kind = node_kind(n);
    // PHP's grammar calls its identifiers "name"; no other grammar has that kind.
    if (kind.find("identifier") != std::string_view::npos || kind == "name") {
      const std::string_view text = node_text(code, n);
      if (text::is_valid_utf8(text)) split_subtokens(text, set);
    }
    return true;
  });
}

// Returning false after a record stops the walk below that node, so nested functions fold into the
// outer record. A function kind without a body is not recorded, but its children are still walked.
// A failed parse gives no records.
std::vector<FnRecord> collect_fns(std::string_view code, const LangSpec& spec) {
  std::vector<FnRecord> fns;
  const std::optional<SyntaxTree> tree = SyntaxTree::parse(code, spec);
  if (!tree) return fns;
  walk(tree->root(), [&](TSNode node) {
    if (!contains(spec.fn_kinds, node_kind(node))) return true;
    const TSNode body = body_of(node, spec);
    if (ts_node_is_null(body)) return true;
    FnRecord fn;
    collect_identifiers(code, node, fn.identifiers);
    fn.start = ts_node_start_byte(node);
    fn.end = ts_node_end_byte(node);
    fn.body_start = ts_node_start_byte(body);
    fn.body_end = ts_node_end_byte(body);
    // Lines of the whole function, header included; assign_tiers compares this with
    // drop_min_body_lines.
    fn.lines = line_count(node_text(code, node));
    fns.push_back(std::move(fn));
    return false;
  });
  std::stable_sort(fns.begin(), fns.end(), [](const FnRecord& a, const FnRecord& b) { return a.start < b.start; });
  return fns;
}

// A null list, or an index past its end, means Skeleton.
std::string skeletonize_graded(std::string_view code, const LangSpec& spec, const std::vector<Tier>* tiers) {
  return skeletonize_with(
      code, spec, [&](size_t i) { return tiers != nullptr && i < tiers->size() ? (*tiers)[i] : Tier::Skeleton; });
}

std::string skeletonize_code(std::string_view code, const LangSpec& spec) {
  return skeletonize_graded(code, spec, nullptr);
}

// A node counts as an import when its kind contains import, use_ or include, or equals require,
// unless the kind also contains identifier. Its identifiers are collected and the walk does not
// descend further.
TermSet import_identifiers(std::string_view code, const LangSpec& spec) {
  TermSet imports;
  const std::optional<SyntaxTree> tree = SyntaxTree::parse(code, spec);
  if (!tree) return imports;
  walk(tree->root(), [&](TSNode node) {
    const std::string_view kind = node_kind(node);
    const bool import_like = kind.find("import") != std::string_view::npos ||
                             kind.find("use_") != std::string_view::npos ||
                             kind.find("include") != std::string_view::npos || kind == "require";
    if (!import_like || kind.find("identifier") != std::string_view::npos) return true;
    collect_identifiers(code, node, imports);
    return false;
  });
  return imports;
}

// Blocks without functions are not recorded, so their imports never feed the expansion set.
std::vector<BlockInfo> scan_request(const ir::Request& request, const provider::Provider& provider) {
  std::vector<BlockInfo> blocks;
  for_each_fenced_block(request, provider, [&](const FencedBlock& b) {
    std::vector<FnRecord> fns = collect_fns(b.code, *b.spec);
    if (fns.empty()) return;
    blocks.push_back(BlockInfo{std::move(fns), import_identifiers(b.code, *b.spec), b.segment, b.block});
  });
  return blocks;
}

// The expansion set joins the imports of every block whose imports meet a query term, and a block
// gets the import bonus when its imports meet that set. E.g. for the query parser, block A imports
// parser and io and block B imports io; both get import, and a function in B with 2 hits scores 3.
// Unmatched functions keep score 0.
std::vector<Candidate> score_candidates(const std::vector<BlockInfo>& blocks, const TermSet& query_terms) {
  TermSet expansion;
  for (const BlockInfo& block : blocks) {
    if (shares_term(block.imports, query_terms)) expansion.insert(block.imports.begin(), block.imports.end());
  }
  std::vector<Candidate> candidates;
  for (const BlockInfo& block : blocks) {
    const bool import = !expansion.empty() && shares_term(block.imports, expansion);
    for (size_t i = 0; i < block.fns.size(); ++i) {
      const FnRecord& fn = block.fns[i];
      uint64_t hits = 0;
      for (const std::string& term : query_terms) hits += fn.identifiers.contains(term) ? 1 : 0;
      Candidate c;
      c.segment = block.segment;
      c.block = block.block;
      c.function = i;
      c.matched = hits > 0;
      c.score = c.matched && import ? hits + 1 : hits;
      c.lines = fn.lines;
      c.import = import;
      candidates.push_back(c);
    }
  }
  return candidates;
}

std::map<TierKey, Tier> assign_tiers(const std::vector<Candidate>& candidates, const SkeletonSettings& settings) {
  std::vector<const Candidate*> matched;
  for (const Candidate& c : candidates) {
    if (c.matched) matched.push_back(&c);
  }
  // Sorts by score descending, then import first, then key ascending; this total order resolves
  // ties the same way on every run.
  std::sort(matched.begin(), matched.end(), [](const Candidate* a, const Candidate* b) {
    if (a->score != b->score) return a->score > b->score;
    if (a->import != b->import) return a->import;
    return TierKey{a->segment, a->block, a->function} < TierKey{b->segment, b->block, b->function};
  });
  std::map<TierKey, Tier> tiers;
  // keep_full_top_k may exceed the number of matches; a value of 0 keeps nothing whole.
  const size_t keep = static_cast<size_t>(std::min<uint64_t>(settings.keep_full_top_k, matched.size()));
  for (size_t i = 0; i < keep; ++i)
    tiers[TierKey{matched[i]->segment, matched[i]->block, matched[i]->function}] = Tier::KeepWhole;
  for (const Candidate& c : candidates) {
    const TierKey key{c.segment, c.block, c.function};
    if (tiers.contains(key)) continue;
    // Removal needs all three: no hit, drop_unmatched set, and at least drop_min_body_lines lines.
    // Every other remaining function becomes a skeleton.
    const bool remove = !c.matched && settings.drop_unmatched && c.lines >= settings.drop_min_body_lines;
    tiers[key] = remove ? Tier::Remove : Tier::Skeleton;
  }
  return tiers;
}

TermSet query_terms(const ir::Request& request, const provider::Provider& provider) {
  const provider::ContentView view(request, provider);
  // The question is the highest message index among texts whose message role is user; if none is
  // found, every text is subject to the length limit.
  std::optional<uint64_t> question;
  for (const provider::ContentText& content : view.texts()) {
    const std::optional<uint64_t> n = provider::message_index(content.pointer);
    if (n && provider::message_role_is(request, *n, "user")) question = std::max(question.value_or(0), *n);
  }

  std::string query;
  for (const provider::ContentText& content : view.texts()) {
    const std::string* value = provider::text_of(request, content);
    if (value == nullptr) continue;
    const std::string& text = *value;
    const std::optional<uint64_t> n = provider::message_index(content.pointer);
    const bool in_question = n && question && *n == *question;
    if (!in_question && text::char_count(text) > SHORT_TEXT_MAX_CHARS) continue;
    // Each fence becomes one space, so code adds no terms and the words on either side of a fence
    // stay apart.
    query += FENCE->replace_all(text, [](const regex::Match&) { return std::string(" "); });
    query += ' ';
  }
  const std::string_view trimmed = text::trim_white_space(query);
  TermSet terms;
  if (trimmed.empty()) return terms;
  // The stopword set is chosen from the trimmed query text itself.
  const text::StopwordSet& stopwords = text::stopword_set(trimmed);
  for (const std::string& word : text::lex_words(trimmed)) {
    // Each word counts itself and its subtokens; one-character terms and stopwords are dropped.
    TermSet candidates{word};
    split_subtokens(word, candidates);
    for (const std::string& term : candidates) {
      if (text::char_count(term) > 1 && !stopwords.contains(term)) terms.insert(term);
    }
  }
  return terms;
}

}  // namespace quarnex_core::stages::skeleton

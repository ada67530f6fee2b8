// Template collapse in two phases.
//
// Phase 1 walks the lines once: each line's template comes from one left-to-right scan
// of VARIABLE, and every maximal run of three or more adjacent lines with one template
// (holding at least one "{}") is replaced by a single folded line when that is
// shorter.
//
// Phase 2 finds lines anywhere whose shapes are nearly the same. Lines are first
// grouped cheaply by a key (token count and five characters spread over the line);
// each of the first 512 groups gets a 64-value MinHash signature of its template's
// tokens, and groups whose signatures agree on at least 90 % of the values are joined
// with union-find. The pairwise step is therefore bounded (about 131,000 comparisons)
// whatever the input. A cluster's common template is a token-wise majority vote over
// at most 10 sample lines; each member's values are then read back against it, and
// only members that the template and their values reproduce exactly are folded.
//
// Everything is linear in the text except the bounded pairwise step.
#include "stages/toolout/template_collapse.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include "hash/siphash.h"
#include "stages/toolout/variable_scan.h"
#include "text/char_class.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::stages::toolout::templates {

namespace {

constexpr size_t MIN_FOLD_LINES = 3;
constexpr size_t MAX_BUCKETS = 512;
constexpr size_t MINHASH_FUNCTIONS = 64;
constexpr uint64_t MINHASH_PRIME = (uint64_t{1} << 31) - 1;
constexpr size_t SIMILAR_AT_LEAST = 58;  // of 64 equal values: 58 / 64 >= 0.9 > 57 / 64
constexpr size_t CONSENSUS_SAMPLES = 10;
constexpr std::string_view PLACEHOLDER = "{}";

static_assert(SIMILAR_AT_LEAST * 10 >= MINHASH_FUNCTIONS * 9 && (SIMILAR_AT_LEAST - 1) * 10 < MINHASH_FUNCTIONS * 9);

// Length in bytes of the white-space character at `pos`, or 0.
size_t white_space_at(std::string_view text, size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return (byte == ' ' || (byte >= '\t' && byte <= '\r')) ? 1 : 0;
  const text::Decoded d = text::decode_at(text, pos);
  return text::is_white_space(d.code_point) ? d.length : 0;
}

// MinHash coefficients (a_j in 1..p-1, b_j in 0..p-1 for p = 2^31 - 1), drawn once from
// SplitMix64 with a fixed seed so that every call and every process agrees.
struct Coefficients {
  std::array<uint64_t, MINHASH_FUNCTIONS> a;
  std::array<uint64_t, MINHASH_FUNCTIONS> b;
};

constexpr Coefficients make_coefficients() {
  Coefficients c{};
  uint64_t state = 0x5175617274656d70ull;
  auto next = [&state]() {
    state += 0x9e3779b97f4a7c15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  };
  for (size_t j = 0; j < MINHASH_FUNCTIONS; ++j) {
    c.a[j] = 1 + next() % (MINHASH_PRIME - 1);
    c.b[j] = next() % MINHASH_PRIME;
  }
  return c;
}

constexpr Coefficients COEFFICIENTS = make_coefficients();

using Signature = std::array<uint32_t, MINHASH_FUNCTIONS>;

Signature signature_of(std::string_view template_text) {
  Signature sig{};
  const std::vector<std::string_view> toks = tokens(template_text);
  if (toks.empty()) return sig;
  sig.fill(UINT32_MAX);
  for (std::string_view tok : toks) {
    hash::SipHasher24 hasher(0, 0);
    hasher.write(tok);
    hasher.write_byte(0xFF);
    const uint64_t h = hasher.finish() & 0xFFFFFFFFull;
    for (size_t j = 0; j < MINHASH_FUNCTIONS; ++j) {
      const auto v = static_cast<uint32_t>((COEFFICIENTS.a[j] * h + COEFFICIENTS.b[j]) % MINHASH_PRIME);
      if (v < sig[j]) sig[j] = v;
    }
  }
  return sig;
}

// The grouping key of a line: token count and the characters at five spread positions.
using BucketKey = std::tuple<size_t, int32_t, int32_t, int32_t, int32_t, int32_t>;

BucketKey bucket_key(std::string_view line) {
  std::vector<char32_t> chars;
  chars.reserve(line.size());
  for (size_t pos = 0; pos < line.size();) {
    const text::Decoded d = text::decode_at(line, pos);
    chars.push_back(d.code_point);
    pos += d.length;
  }
  const size_t count = tokens(line).size();
  if (chars.empty()) return {count, -1, -1, -1, -1, -1};
  const size_t n = chars.size();
  auto at = [&chars](size_t i) { return static_cast<int32_t>(chars[i]); };
  return {count, at(0), at((n - 1) / 4), at((2 * n - 2) / 4), at((3 * n - 3) / 4), at(n - 1)};
}

std::string folded_line(std::string_view template_text, size_t count, const std::string& rendered) {
  std::string out;
  out.reserve(template_text.size() + rendered.size() + 16);
  out += template_text;
  out += " ";
  out += FOLD_MARK;
  out += std::to_string(count);
  out += ": ";
  out += rendered;
  out += ']';
  return out;
}

void join_tokens(std::string& out, const std::vector<std::string_view>& toks, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += toks[i];
  }
}

// The lines of a text as 32-bit start offsets, 4 bytes a line: tool outputs of
// millions of short (or empty) lines must not cost tens of bytes per line. Texts of
// 4 GiB or more are never collapsed.
class LineTable {
 public:
  // `exact`: split at every "\n" (a text of k line feeds has k + 1 lines). Otherwise
  // as text::split_lines: a "\r" before "\n" is not part of the line, and a final
  // line break does not start a line.
  LineTable(std::string_view text, bool exact) : text_(text), exact_(exact) {
    if (text.empty() && !exact) return;
    starts_.push_back(0);
    for (size_t pos = text.find('\n'); pos != std::string_view::npos; pos = text.find('\n', pos + 1)) {
      if (!exact && pos + 1 == text.size()) break;
      starts_.push_back(static_cast<uint32_t>(pos + 1));
    }
  }

  size_t size() const { return starts_.size(); }

  std::string_view operator[](size_t i) const {
    const size_t begin = starts_[i];
    size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size();
    if (!exact_ && i + 1 == starts_.size() && end > begin && text_[end - 1] == '\n') --end;
    const bool broken = end < text_.size();  // ended by a line feed
    if (!exact_ && broken && end > begin && text_[end - 1] == '\r') --end;
    return text_.substr(begin, end - begin);
  }

 private:
  std::string_view text_;
  bool exact_;
  std::vector<uint32_t> starts_;
};

constexpr size_t MAX_COLLAPSE_BYTES = std::numeric_limits<uint32_t>::max();

void append_line(std::string& out, std::string_view line, bool& first) {
  if (!first) out += '\n';
  out += line;
  first = false;
}

// Phase 1: folds runs of adjacent lines with one template, streaming: only the values
// of the current run are held. Appends the result to `out` and returns whether any run
// folded.
bool fold_adjacent(const LineTable& input, std::string& out, MissedFolds* missed) {
  bool changed = false;
  bool first = true;
  const size_t n = input.size();
  size_t start = 0;
  Template current = template_of(input[0]);
  bool foldable = current.text.find(PLACEHOLDER) != std::string::npos;
  std::vector<std::vector<std::string>> rows;
  if (foldable) rows.push_back(std::move(current.values));
  size_t cost = input[0].size() + 1;
  for (size_t i = 1; i <= n; ++i) {
    Template next;
    if (i < n) {
      next = template_of(input[i]);
      if (next.text == current.text) {
        if (foldable) rows.push_back(std::move(next.values));
        cost += input[i].size() + 1;
        continue;
      }
    }
    // The run [start, i) is complete.
    bool folded = false;
    if (foldable && i - start >= MIN_FOLD_LINES) {
      std::string line = folded_line(current.text, i - start, render_tuple_block(rows, missed));
      if (line.size() < cost) {
        append_line(out, line, first);
        folded = changed = true;
      }
    }
    if (!folded) {
      for (size_t k = start; k < i; ++k) append_line(out, input[k], first);
    }
    if (i == n) break;
    start = i;
    current = std::move(next);
    foldable = current.text.find(PLACEHOLDER) != std::string::npos;
    rows.clear();
    if (foldable) rows.push_back(std::move(current.values));
    cost = input[i].size() + 1;
  }
  return changed;
}

bool is_numeric_token(std::string_view tok) {
  for (char c : tok) {
    if (c >= '0' && c <= '9') return true;
  }
  return has_variable(tok);
}

// Whether the template with `values` in its "{}" places gives the line back, token
// for token.
bool reproduces(const std::vector<std::string_view>& template_tokens, const std::vector<std::string>& values,
                std::string_view line) {
  const std::vector<std::string_view> want = tokens(line);
  size_t w = 0;
  size_t v = 0;
  for (std::string_view token : template_tokens) {
    if (token != PLACEHOLDER) {
      if (w >= want.size() || want[w] != token) return false;
      ++w;
      continue;
    }
    if (v >= values.size()) return false;
    for (std::string_view part : tokens(values[v++])) {
      if (w >= want.size() || want[w] != part) return false;
      ++w;
    }
  }
  return w == want.size() && v == values.size();
}

// Folds one cluster of similar lines (line numbers in order) when that is shorter.
bool fold_cluster(const LineTable& lines, const std::vector<uint32_t>& members, std::vector<bool>& removed,
                  std::unordered_map<uint32_t, std::string>& replaced, MissedFolds* missed) {
  const size_t sample_count = std::min(members.size(), CONSENSUS_SAMPLES);
  std::vector<std::vector<std::string_view>> samples;
  samples.reserve(sample_count);
  size_t width = 0;
  for (size_t s = 0; s < sample_count; ++s) {
    samples.push_back(tokens(lines[members[s]]));
    width = std::max(width, samples.back().size());
  }
  const size_t majority = std::max<size_t>((sample_count + 1) / 2, 1);

  std::string consensus;
  bool numeric = false;
  for (size_t p = 0; p < width; ++p) {
    // Tally the tokens at p; ties go to the token seen first.
    std::vector<std::pair<std::string_view, size_t>> tally;
    size_t reach = 0;
    size_t numeric_here = 0;
    for (const std::vector<std::string_view>& sample : samples) {
      if (p >= sample.size()) continue;
      ++reach;
      if (is_numeric_token(sample[p])) ++numeric_here;
      auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& e) { return e.first == sample[p]; });
      if (it == tally.end()) {
        tally.emplace_back(sample[p], 1);
      } else {
        ++it->second;
      }
    }
    if (reach > 0 && numeric_here * 2 >= reach) numeric = true;
    const auto best =
        std::max_element(tally.begin(), tally.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
    if (p > 0) consensus += ' ';
    consensus += (best != tally.end() && best->second >= majority) ? best->first : PLACEHOLDER;
  }
  if (!numeric) return false;

  // The majority vote may have fixed a token that some members do not have ("exit
  // code 0" for a member that exited with 1). A fold must not state a value a line did
  // not have, so only the members that the template and their values give back
  // exactly take part; the others stay as they are.
  const std::vector<std::string_view> template_tokens = tokens(consensus);
  std::vector<uint32_t> folded;
  std::vector<std::vector<std::string>> rows;
  size_t cost = 0;
  folded.reserve(members.size());
  rows.reserve(members.size());
  for (uint32_t i : members) {
    std::vector<std::string> values = variable_values(consensus, lines[i]);
    if (!reproduces(template_tokens, values, lines[i])) continue;
    folded.push_back(i);
    rows.push_back(std::move(values));
    cost += lines[i].size() + 1;
  }
  if (folded.size() < MIN_FOLD_LINES) return false;
  std::string line = folded_line(consensus, folded.size(), render_tuple_block(rows, missed));
  if (line.size() >= cost) return false;
  replaced[folded.front()] = std::move(line);
  for (size_t k = 1; k < folded.size(); ++k) removed[folded[k]] = true;
  return true;
}

// Phase 2: folds clusters of nearly alike lines anywhere in the text. Appends the
// result to `out` and returns whether any cluster folded; leaves `out` alone otherwise.
bool fold_similar(const LineTable& lines, std::string& out, MissedFolds* missed) {
  constexpr uint32_t NONE = std::numeric_limits<uint32_t>::max();
  std::map<BucketKey, uint32_t> bucket_of_key;            // at most MAX_BUCKETS keys
  std::vector<size_t> first_line;                         // per bucket
  std::vector<uint32_t> line_bucket(lines.size(), NONE);  // NONE: not taking part
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (text::trim_white_space(line).empty() || line.find(FOLD_MARK) != std::string_view::npos) continue;
    const BucketKey key = bucket_key(line);
    if (const auto it = bucket_of_key.find(key); it != bucket_of_key.end()) {
      line_bucket[i] = it->second;
    } else if (first_line.size() < MAX_BUCKETS) {
      line_bucket[i] = static_cast<uint32_t>(first_line.size());
      bucket_of_key.emplace(key, line_bucket[i]);
      first_line.push_back(i);
    }
  }
  const size_t buckets = first_line.size();
  if (buckets == 0) return false;

  std::vector<Signature> signatures;
  signatures.reserve(buckets);
  for (size_t b = 0; b < buckets; ++b) signatures.push_back(signature_of(template_text(lines[first_line[b]])));

  std::vector<size_t> parent(buckets);
  std::iota(parent.begin(), parent.end(), size_t{0});
  auto find = [&parent](size_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  for (size_t i = 0; i < buckets; ++i) {
    for (size_t j = i + 1; j < buckets; ++j) {
      size_t equal = 0;
      for (size_t k = 0; k < MINHASH_FUNCTIONS; ++k) equal += signatures[i][k] == signatures[j][k];
      if (equal < SIMILAR_AT_LEAST) continue;
      const size_t ri = find(i);
      const size_t rj = find(j);
      if (ri != rj) parent[std::max(ri, rj)] = std::min(ri, rj);
    }
  }

  std::vector<std::vector<uint32_t>> clusters(buckets);  // indexed by root bucket
  for (size_t i = 0; i < lines.size(); ++i) {
    if (line_bucket[i] != NONE) clusters[find(line_bucket[i])].push_back(static_cast<uint32_t>(i));
  }
  std::vector<uint32_t>().swap(line_bucket);
  std::vector<bool> removed(lines.size(), false);
  std::unordered_map<uint32_t, std::string> replaced;
  bool changed = false;
  for (std::vector<uint32_t>& members : clusters) {
    if (members.size() >= MIN_FOLD_LINES) changed |= fold_cluster(lines, members, removed, replaced, missed);
    std::vector<uint32_t>().swap(members);
  }
  if (!changed) return false;
  bool first = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (removed[i]) continue;
    const auto it = replaced.find(static_cast<uint32_t>(i));
    append_line(out, it != replaced.end() ? std::string_view(it->second) : lines[i], first);
  }
  return true;
}

}  // namespace

void push_collapsed(std::string& out, std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t ws = white_space_at(text, pos);
    if (ws == 0) {
      out += text[pos];
      ++pos;
      continue;
    }
    while (ws > 0) {
      pos += ws;
      ws = pos < text.size() ? white_space_at(text, pos) : 0;
    }
    if (out.empty() || out.back() != ' ') out += ' ';
  }
}

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = std::string_view::npos;
  for (size_t pos = 0; pos < text.size();) {
    const size_t ws = white_space_at(text, pos);
    if (ws == 0) {
      if (start == std::string_view::npos) start = pos;
      ++pos;
      continue;
    }
    if (start != std::string_view::npos) {
      out.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    }
    pos += ws;
  }
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

namespace {

// The template text of `line` into `text`, and its values into `values` when given.
void build_template(std::string_view line, std::string& text, std::vector<std::string>* values) {
  text.reserve(line.size());
  size_t copied = 0;
  for_each_variable(line, [&](size_t start, size_t end) {
    push_collapsed(text, line.substr(copied, start - copied));
    text += PLACEHOLDER;
    if (values != nullptr) values->emplace_back(line.substr(start, end - start));
    copied = end;
  });
  push_collapsed(text, line.substr(copied));
}

}  // namespace

Template template_of(std::string_view line) {
  Template t;
  build_template(line, t.text, &t.values);
  return t;
}

std::string template_text(std::string_view line) {
  std::string text;
  build_template(line, text, nullptr);
  return text;
}

std::vector<std::string> variable_values(std::string_view template_text, std::string_view line) {
  const std::vector<std::string_view> want = tokens(template_text);
  const std::vector<std::string_view> have = tokens(line);
  // next_literal[i]: the first template token at or after i that is not "{}".
  std::vector<size_t> next_literal(want.size() + 1, want.size());
  for (size_t i = want.size(); i-- > 0;) next_literal[i] = want[i] == PLACEHOLDER ? next_literal[i + 1] : i;

  std::vector<std::string> values;
  size_t cursor = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != PLACEHOLDER) {
      if (cursor < have.size() && have[cursor] == want[i]) ++cursor;
      continue;
    }
    size_t end = have.size();
    if (const size_t lit = next_literal[i + 1]; lit < want.size()) {
      for (size_t j = cursor; j < have.size(); ++j) {
        if (have[j] == want[lit]) {
          end = j;
          break;
        }
      }
    }
    std::string value;
    join_tokens(value, have, cursor, end);
    values.push_back(std::move(value));
    cursor = end;
  }
  return values;
}

std::pair<std::string, bool> collapse_global(std::string_view text, MissedFolds* missed) {
  if (text.size() >= MAX_COLLAPSE_BYTES) return {std::string(text), false};
  const LineTable input(text, false);
  if (input.size() < MIN_FOLD_LINES) return {std::string(text), false};
  std::string adjacent;
  adjacent.reserve(text.size());
  bool changed = fold_adjacent(input, adjacent, missed);
  const LineTable lines(adjacent, true);
  if (lines.size() >= MIN_FOLD_LINES) {
    std::string similar;
    if (fold_similar(lines, similar, missed)) return {std::move(similar), true};
  }
  if (!changed) return {std::string(text), false};
  return {std::move(adjacent), true};
}

}  // namespace quarnex_core::stages::toolout::templates

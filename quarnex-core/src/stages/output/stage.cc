// The output-control stage.
//
// `apply` decides each instruction from a few facts read once from the body (whether
// tools are active, whether this is the opening turn, whether the caller already asked
// for reasoning, the model's name), adds the instructions in a fixed order, and only
// when it added any asks the language identifier whether the user writes English.
//
// The code filters of the language sample use the shared regular-expression layer,
// whose engine is linear-time, so unclosed fences in hostile text cannot make the
// search quadratic.
#include "stages/output/stage.h"

#include <algorithm>
#include <string>
#include <vector>

#include "capability.h"
#include "json/pointer.h"
#include "provider/content_view.h"
#include "provider/provider.h"
#include "provider/request_shape.h"
#include "stages/regex/regex.h"
#include "stages/tool_definitions/first_turn.h"
#include "text/ascii_case.h"
#include "text/char_class.h"
#include "text/language.h"
#include "text/utf8.h"

namespace quarnex_core::stages::output {
namespace {

// Symbols counted by looks_like_code; a line needs at least one of them to be dropped as code.
constexpr std::string_view CODE_SYMBOLS = "{}();=<>|&/\\[]";

// OR-ing 0x20 folds upper case onto lower case, so 'A' (0x41) becomes 'a' (0x61), while '[' (0x5B)
// becomes '{' (0x7B) and stays outside the range.
bool is_ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// (?s) lets the lazy .*? cross newlines, so each opening fence pairs with the next fence of the
// same kind.
constinit regex::LazyRegex FENCED_CODE_RE("(?s)```.*?```|~~~.*?~~~");
constinit regex::LazyRegex INLINE_CODE_RE("`[^`\n]*`");

// A line counts as code when it has at least one symbol and no more letters than symbols; digits,
// spaces and other characters count for neither. "x = f(y);" has 4 symbols and 3 letters, so it is
// code; "Hello (world)" has 2 symbols and 10 letters, so it stays.
bool looks_like_code(std::string_view line) {
  size_t symbols = 0, letters = 0;
  for (size_t i = 0; i < line.size();) {
    auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) {
      if (CODE_SYMBOLS.find(static_cast<char>(c)) != std::string_view::npos) ++symbols;
      if (is_ascii_letter(c)) ++letters;
      ++i;
      continue;
    }
    // Non-ASCII bytes are decoded as a whole character, so letters of other scripts count as
    // letters but never as symbols.
    text::Decoded d = text::decode_at(line, i);
    if (text::is_alphabetic(d.code_point)) ++letters;
    i += d.length;
  }
  return symbols > 0 && letters <= symbols;
}

// Tools count as active only with a non-empty definitions array and a tool_choice other than the
// string "none"; a missing or non-string tool_choice leaves them active.
bool tools_active(const json::Value& body) {
  const json::Value* tools = provider::tool_definitions(body);
  if (tools == nullptr || !tools->is_array() || tools->as_array().empty()) return false;
  const json::Value* choice = body.get("tool_choice");
  return !(choice != nullptr && choice->is_string() && choice->as_string() == "none");
}

// Only the presence of a key matters, whatever its value.
bool has_reasoning_keys(const json::Value& body) {
  return body.get("reasoning") || body.get("reasoning_effort") || body.get("thinking");
}

// A missing or non-string model is normalized from an empty name.
std::string model_name(const json::Value& body) {
  const json::Value* model = body.get("model");
  return capability::normalize_model_name(model != nullptr && model->is_string() ? std::string_view(model->as_string())
                                                                                 : std::string_view());
}

// Whether a system prompt or instruction field already holds `marker`.
bool already_present(const ir::Request& request, const provider::Provider& provider, std::string_view marker) {
  const provider::ContentView view(request, provider);
  for (const provider::ContentText& text : view.texts()) {
    // Texts without a role are instruction fields and are searched along with system texts; every
    // other role is skipped.
    if (text.role && *text.role != provider::Role::System) continue;
    const std::string* v = provider::text_of(request, text);
    if (v != nullptr && v->find(marker) != std::string::npos) return true;
  }
  return false;
}

// Up to LANGUAGE_SAMPLE_CAP bytes of the user's own words, newest message first, with
// code removed so that identifiers and keywords do not pass for English.
std::string language_sample(const ir::Request& request, const provider::Provider& provider) {
  // Collected oldest first, then walked backwards so the newest message fills the sample first.
  std::vector<const std::string*> user_texts;
  const provider::ContentView view(request, provider);
  for (const provider::ContentText& text : view.texts()) {
    if (!text.role || *text.role != provider::Role::User) continue;
    if (const std::string* v = provider::text_of(request, text)) user_texts.push_back(v);
  }
  std::string sample;
  for (auto it = user_texts.rbegin(); it != user_texts.rend(); ++it) {
    // Fenced blocks are blanked before lines are judged, so lines inside a fence that read like
    // prose are removed too.
    std::string cleaned = strip_code(blank_code(**it));
    // Room left under the cap, never negative: with 4000 bytes taken, at most 96 bytes of this
    // message fit, cut back to a whole UTF-8 character.
    size_t room = LANGUAGE_SAMPLE_CAP - std::min(sample.size(), LANGUAGE_SAMPLE_CAP);
    sample.append(cleaned, 0, text::prefix_on_char_boundary(cleaned, room));
    // Once more than 4094 bytes are taken no older message is read; every message, even an empty
    // one, is followed by a space so words of adjacent messages stay apart.
    bool full = sample.size() > LANGUAGE_SAMPLE_CAP - 2;
    sample += ' ';
    if (full) break;
  }
  return sample;
}

// The instruction is needed unless the identifier answers English with confidence above the
// threshold: no answer, another language, or English at 0.85 all give true.
bool needs_language_instruction(std::string_view sample) {
  std::optional<text::LanguageGuess> guess = text::identify_language(sample);
  return !(guess && guess->code == "en" && guess->confidence > LANGUAGE_CONFIDENCE);
}

// Holds only its settings and apply is const, so one instance can serve many requests; every fact
// is read from the body on each call.
class OutputControlStage final : public gate::Transform {
 public:
  explicit OutputControlStage(OutputControlSettings settings) : settings_(settings) {}

  std::string_view name() const override { return "output-control"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::OutputShaping; }
  gate::Scope scope() const override { return gate::Scope::Conversation; }

  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    // These facts are read before anything is added, so instructions added below do not change the
    // decisions that follow.
    const bool tools = tools_active(request.body);
    const bool first_turn = stages::tool_definitions::is_first_turn(request.body);
    // A later turn of an agent loop with tools gets neither the terse/draft style nor the
    // anti-overthink text.
    const bool mid_agent_turn = tools && !first_turn;
    const bool reasoning_keys = has_reasoning_keys(request.body);
    const std::string model = model_name(request.body);

    bool added = false;
    auto add = [&](std::string_view text) {
      provider.add_system_instruction(request, text);
      added = true;
    };

    // Draft replaces terse; the two are never both added.
    if (settings_.output_control && !mid_agent_turn) add(settings_.draft ? DRAFT_TEXT : TERSE_TEXT);
    if (!tools) {
      // A caller who already set reasoning keys gets no budget text.
      if (settings_.output_token_budget && !reasoning_keys) {
        std::string text(BUDGET_TEXT);
        // 8 is the length of "{budget}"; a budget of 500 gives "Keep your answer within about 500
        // tokens."
        text.replace(text.find("{budget}"), 8, std::to_string(*settings_.output_token_budget));
        add(text);
      }
      if (settings_.output_compact_code) add(COMPACT_CODE_TEXT);
    }
    if (settings_.output_frugal_tools && tools && first_turn) {
      // A model with no rating is not treated as weak and still gets the text.
      std::optional<uint64_t> rating = capability::rating(model);
      bool weak = rating && *rating < FRUGAL_TOOLS_MIN_RATING;
      // The marker check keeps the text from being added twice when a system prompt already
      // carries it.
      if (!weak && !already_present(request, provider, FRUGAL_TOOLS_MARKER)) add(FRUGAL_TOOLS_TEXT);
    }
    if (settings_.output_anti_overthink && !mid_agent_turn) {
      bool reasons = reasoning_keys || capability::reasoning(model);
      if (reasons && !already_present(request, provider, ANTI_OVERTHINK_MARKER)) {
        add(ANTI_OVERTHINK_TEXT);
      }
    }
    // Added last, and only when at least one instruction was added, so a request left untouched
    // never pays for language identification; substr(1) drops the stored leading space.
    if (added && needs_language_instruction(language_sample(request, provider))) {
      provider.add_system_instruction(request, LANGUAGE_TEXT.substr(1));
    }
    // A limit the body already has is kept.
    if (settings_.output_max_tokens && !provider.max_tokens(request)) {
      provider.set_max_tokens(request, *settings_.output_max_tokens);
    }
    return Ok{};
  }

 private:
  OutputControlSettings settings_;
};

}  // namespace

OutputControlSettings OutputControlSettings::from_config(const config::DenseConfig& config) {
  return OutputControlSettings{.output_max_tokens = config.output_max_tokens,
                               .output_token_budget = config.output_token_budget,
                               .output_control = config.output_control,
                               .draft = is_draft_level(config.output_level),
                               .output_compact_code = config.output_compact_code,
                               .output_frugal_tools = config.output_frugal_tools,
                               .output_anti_overthink = config.output_anti_overthink};
}

bool is_draft_level(std::string_view output_level) {
  const std::string lowered = text::ascii_lower(output_level);
  return lowered == "cod" || lowered == "draft";
}

std::string strip_code(std::string_view text) {
  std::string out;
  bool first = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    if (line.starts_with("    ") || line.starts_with('\t') || looks_like_code(line)) continue;
    if (!first) out += '\n';
    out += line;
    first = false;
  }
  return out;
}

std::string blank_code(std::string_view text) {
  auto space = [](const regex::Match&) { return std::string(" "); };
  return INLINE_CODE_RE->replace_all(FENCED_CODE_RE->replace_all(text, space), space);
}

std::unique_ptr<gate::Transform> make_output_control_stage(OutputControlSettings settings) {
  return std::make_unique<OutputControlStage>(settings);
}

}  // namespace quarnex_core::stages::output

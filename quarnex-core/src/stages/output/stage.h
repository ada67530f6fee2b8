// The output-control stage ("output-control"): instead of shrinking the input it aims
// at the answer. It adds short instructions to the system prompt (terse answers or
// drafts, a token budget, minified code, fewer tool-use turns, no second-guessing, the
// user's language) and can fill in an output-token limit that the body lacks.
//
// Because it adds text it is judged as OutputShaping (kept even when the request
// grows), its scope is Conversation, and it is not quality-gated. It reaches the body
// only through the adapter's system-instruction, content-pointer, role and limit
// operations. The stage is immutable; `apply` may run on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/dense_config.h"
#include "gate.h"

namespace quarnex_core::stages::output {

// The instruction texts, exactly as the model reads them.
inline constexpr std::string_view TERSE_TEXT =
    "Be concise: no preamble, no restating the question, no filler. Answer directly.";
inline constexpr std::string_view DRAFT_TEXT =
    "Think step by step, but keep each reasoning step to a terse draft of at most ~5 words. "
    "Put the final answer on its own line after the drafts.";
// "{budget}" is replaced by the budget in decimal.
inline constexpr std::string_view BUDGET_TEXT = "Keep your answer within about {budget} tokens.";
inline constexpr std::string_view COMPACT_CODE_TEXT =
    "When you output code, write it minified: strip comments and non-significant "
    "whitespace/newlines while keeping it syntactically valid.";
inline constexpr std::string_view FRUGAL_TOOLS_TEXT =
    "Use the fewest tool-use turns: run independent tool calls together in one turn, take all "
    "you need from each result, and never repeat a call you've already made.\n";
inline constexpr std::string_view ANTI_OVERTHINK_TEXT =
    "Once your reasoning reaches an answer, commit to it immediately. Do not restart or "
    "re-derive your reasoning once you are confident (avoid phrases like \"Wait\", \"But\", "
    "\"Actually\" when reconsidering). Output the final answer as soon as you reach it.\n";
// Stored with a leading space that is trimmed before use.
inline constexpr std::string_view LANGUAGE_TEXT = " Reply in the user's language.";

// Phrases that show an instruction is already in a system prompt.
inline constexpr std::string_view FRUGAL_TOOLS_MARKER = "fewest tool-use turns";
inline constexpr std::string_view ANTI_OVERTHINK_MARKER = "commit to it immediately";

// Models rated below this are not asked to batch their tool calls.
inline constexpr uint64_t FRUGAL_TOOLS_MIN_RATING = 1401;
// The language sample: at most this many bytes of user text, newest first.
inline constexpr size_t LANGUAGE_SAMPLE_CAP = 4096;
// English identified with more confidence than this needs no language instruction.
inline constexpr double LANGUAGE_CONFIDENCE = 0.9;

// The configuration the stage is built from, copied out of DenseConfig.
struct OutputControlSettings {
  std::optional<uint64_t> output_max_tokens;
  std::optional<uint64_t> output_token_budget;
  bool output_control = false;  // terse answers
  bool draft = false;           // chain of draft instead of terse
  bool output_compact_code = false;
  bool output_frugal_tools = false;
  bool output_anti_overthink = false;

  static OutputControlSettings from_config(const config::DenseConfig& config);
};

// Whether an `output_level` selects the draft style: "cod" or "draft" with ASCII
// letters in any case, nothing trimmed.
bool is_draft_level(std::string_view output_level);

// The text without the lines that look like code: lines indented by four spaces or a
// tab, and lines with at least one of the symbols {}();=<>|&/\[] and no more letters
// than symbols. Blank lines stay; the kept lines are joined with "\n".
std::string strip_code(std::string_view text);

// The text with every fenced code block (``` … ``` or ~~~ … ~~~, across lines), then
// every inline code span (` … ` within one line), replaced by one space.
std::string blank_code(std::string_view text);

std::unique_ptr<gate::Transform> make_output_control_stage(OutputControlSettings settings);

}  // namespace quarnex_core::stages::output

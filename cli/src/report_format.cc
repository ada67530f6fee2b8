/*
 * Renders a CompressOutput as a plain-text report: a header line, one aligned row per stage and a
 * totals line. ANSI colour codes wrap the status and totals only when `colour` is true, and each
 * painted span ends with RESET.
 */
#include "report_format.h"

#include <cstdio>

namespace quarnex_cli {
namespace {

constexpr const char* GREEN = "\x1b[32m";
constexpr const char* DIM = "\x1b[2m";
constexpr const char* BOLD = "\x1b[1m";
constexpr const char* RESET = "\x1b[0m";

// A zero `before` gives "0.0%" instead of dividing by zero. 1000 → 640 gives "36.0%", and a growth
// such as 100 → 120 shows as "-20.0%".
std::string saving_percent(uint64_t before, uint64_t after) {
  double pct = before == 0
                   ? 0.0
                   : (static_cast<double>(before) - static_cast<double>(after)) * 100.0 / static_cast<double>(before);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", pct);
  return buf;
}

std::string pad_left(const std::string& s, size_t width) {
  // Pads to `width` but never truncates a longer string.
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string pad_right(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

// The "+N" branch is reached only when tokens_after exceeds tokens_before, so the difference is
// positive: 500 → 530 gives "+30 tokens".
std::string stage_status(const quarnex_core::pipeline::StageReport& stage) {
  if (!stage.applied) return "not applied";
  if (stage.tokens_after < stage.tokens_before) return "applied";
  if (stage.tokens_after == stage.tokens_before) return "no change";
  return "+" + std::to_string(stage.tokens_after - stage.tokens_before) + " tokens";
}

std::string format_text_report(const quarnex_core::CompressOutput& output, bool colour) {
  auto paint = [&](const char* code, const std::string& text) {
    return colour ? std::string(code) + text + RESET : text;
  };
  std::string out;
  out += "provider " + std::string(quarnex_core::provider_name(output.provider));
  out += ", model " + output.model.value_or("(none)");
  out += ", tokenizer " + output.tokenizer_label + (output.tokenizer_exact ? " (exact)" : " (estimated)");
  if (output.auto_preset) out += ", preset " + *output.auto_preset + " (chosen automatically)";
  out += "\n";
  // The name column is at least 12 wide, or the longest stage name plus one, so at least one space
  // always follows a name.
  size_t name_width = 12;
  for (const auto& stage : output.stages) name_width = std::max(name_width, stage.name.size() + 1);
  for (const auto& stage : output.stages) {
    std::string line = "  " + pad_right(stage.name, name_width);
    // 11 is the length of "not applied", the longest status text.
    const std::string status = pad_right(stage_status(stage), 11);
    line += stage.applied && stage.tokens_after < stage.tokens_before ? paint(GREEN, status) : paint(DIM, status);
    line += "  " + pad_left(std::to_string(stage.tokens_before), 8) + " \u2192 " +
            pad_right(std::to_string(stage.tokens_after), 8);
    if (stage.note) line += "  " + paint(DIM, *stage.note);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // The padding spaces are stripped first, so a row without a note does not end in trailing
    // spaces.
    out += line + "\n";
  }
  std::string total = "total: " + std::to_string(output.input_tokens_before) + " \u2192 " +
                      std::to_string(output.input_tokens_after) + " input tokens, saving " +
                      saving_percent(output.input_tokens_before, output.input_tokens_after);
  out += paint(BOLD, total);
  out += "; frozen prefix " + std::to_string(output.frozen_input_tokens) + " tokens; output shaped: ";
  out += output.output_shaped ? "yes\n" : "no\n";
  return out;
}

}  // namespace quarnex_cli

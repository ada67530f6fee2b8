#include "report_format.h"

#include <cstdio>

#include "json/print.h"
#include "json/value.h"

namespace quarnex_cli {
namespace {

constexpr const char* GREEN = "\x1b[32m";
constexpr const char* DIM = "\x1b[2m";
constexpr const char* BOLD = "\x1b[1m";
constexpr const char* RESET = "\x1b[0m";

std::string saving_percent(uint64_t before, uint64_t after) {
  double pct = before == 0 ? 0.0
                           : (static_cast<double>(before) - static_cast<double>(after)) * 100.0 /
                                 static_cast<double>(before);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", pct);
  return buf;
}

std::string pad_left(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string pad_right(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

std::string format_text_report(const quarnex_core::CompressOutput& output, bool colour) {
  auto paint = [&](const char* code, const std::string& text) {
    return colour ? std::string(code) + text + RESET : text;
  };
  std::string out;
  out += "provider " + std::string(quarnex_core::provider_name(output.provider));
  out += ", model " + output.model.value_or("(none)");
  out += ", tokenizer " + output.tokenizer_label + (output.tokenizer_exact ? " (exact)" : " (estimated)");
  out += "\n";
  size_t name_width = 12;
  for (const auto& stage : output.stages) name_width = std::max(name_width, stage.name.size() + 1);
  for (const auto& stage : output.stages) {
    std::string line = "  " + pad_right(stage.name, name_width);
    line += stage.applied ? paint(GREEN, "applied    ") : paint(DIM, "not applied");
    line += "  " + pad_left(std::to_string(stage.tokens_before), 8) + " \u2192 " +
            pad_right(std::to_string(stage.tokens_after), 8);
    if (stage.note) line += "  " + paint(DIM, *stage.note);
    while (!line.empty() && line.back() == ' ') line.pop_back();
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

std::string format_json_report(const quarnex_core::CompressOutput& output) {
  using quarnex_core::json::Array;
  using quarnex_core::json::Object;
  using quarnex_core::json::Value;
  Object root;
  root.set("request_json", Value(output.request_json));
  root.set("provider", Value(std::string(quarnex_core::provider_name(output.provider))));
  root.set("model", output.model ? Value(*output.model) : Value());
  root.set("tokenizer_label", Value(output.tokenizer_label));
  root.set("tokenizer_exact", Value(output.tokenizer_exact));
  root.set("input_tokens_before", Value::number(output.input_tokens_before));
  root.set("input_tokens_after", Value::number(output.input_tokens_after));
  root.set("frozen_input_tokens", Value::number(output.frozen_input_tokens));
  root.set("output_shaped", Value(output.output_shaped));
  Array stages;
  for (const auto& stage : output.stages) {
    Object s;
    s.set("name", Value(stage.name));
    s.set("applied", Value(stage.applied));
    s.set("tokens_before", Value::number(stage.tokens_before));
    s.set("tokens_after", Value::number(stage.tokens_after));
    s.set("note", stage.note ? Value(*stage.note) : Value());
    stages.push_back(Value(std::move(s)));
  }
  root.set("stages", Value(std::move(stages)));
  return quarnex_core::json::to_compact(Value(std::move(root)));
}

}  // namespace quarnex_cli

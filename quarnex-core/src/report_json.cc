/*
 * Builds the report by setting each member of one JSON object from the CompressOutput fields and
 * printing it in compact form. Every stage becomes its own object inside the "stages" array, in
 * the order output.stages holds them.
 */
#include "report_json.h"

#include "json/print.h"
#include "json/value.h"

namespace quarnex_core {

std::string report_json(const CompressOutput& output, bool with_body) {
  using json::Array;
  using json::Object;
  using json::Value;
  // Absent optionals become JSON null rather than being left out, so every member except
  // request_json is always set.
  auto optional_text = [](const std::optional<std::string>& text) { return text ? Value(*text) : Value(); };
  Object root;
  // The body is added only when asked for; the other members are set the same way either way.
  if (with_body) root.set("request_json", Value(output.request_json));
  root.set("provider", Value(std::string(provider_name(output.provider))));
  root.set("model", optional_text(output.model));
  root.set("tokenizer_label", Value(output.tokenizer_label));
  root.set("tokenizer_exact", Value(output.tokenizer_exact));
  root.set("input_tokens_before", Value::number(output.input_tokens_before));
  root.set("input_tokens_after", Value::number(output.input_tokens_after));
  root.set("frozen_input_tokens", Value::number(output.frozen_input_tokens));
  root.set("output_shaped", Value(output.output_shaped));
  root.set("auto_preset", optional_text(output.auto_preset));
  Array stages;
  for (const auto& stage : output.stages) {
    Object s;
    s.set("name", Value(stage.name));
    s.set("applied", Value(stage.applied));
    s.set("tokens_before", Value::number(stage.tokens_before));
    s.set("tokens_after", Value::number(stage.tokens_after));
    s.set("note", optional_text(stage.note));
    stages.push_back(Value(std::move(s)));
  }
  root.set("stages", Value(std::move(stages)));
  return json::to_compact(Value(std::move(root)));
}

}  // namespace quarnex_core

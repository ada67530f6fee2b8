// The tool-output stage ("toolout"): shortens the outputs of tools an agent ran
// (build logs, test runs, diffs, search results, generated files) so the model sees
// the lines that matter and a count of what was left out. It cleans every tool output
// of terminal escapes and overwritten progress lines, leaves exempted outputs
// (passthrough) untouched, leaves an output whose line templates repeat an earlier
// one alone, and compresses the rest by shape. Outputs in the frozen newest turn that
// the caller can give back in full are compressed hard and point to their recall key.
//
// The stage holds only its settings and keeps nothing between calls; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "config/dense_config.h"
#include "gate.h"
#include "stages/toolout/compress_shaped.h"
#include "stages/toolout/mode.h"

namespace quarnex_core::stages::toolout {

struct ToolOutputSettings {
  uint64_t max_lines = 40;  // ceiling on the lines a compressed output keeps
  uint64_t min_lines = 20;  // shorter outputs are only cleaned; shorter texts give query words
  Mode mode = Mode::Auto;
  bool template_collapse = true;

  static ToolOutputSettings from_config(const config::DenseConfig& config);
};

class ToolOutputStage final : public gate::Transform {
 public:
  explicit ToolOutputStage(ToolOutputSettings settings) : settings_(settings) {}

  std::string_view name() const override { return "toolout"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::TokenGated; }
  gate::Scope scope() const override { return gate::Scope::ToolResults; }
  bool discards_content() const override { return true; }
  Status apply(ir::Request& request, const provider::Provider& provider) const override;

 private:
  ToolOutputSettings settings_;
};

std::unique_ptr<gate::Transform> make_toolout_stage(ToolOutputSettings settings);

}  // namespace quarnex_core::stages::toolout

// The stage contract over every stage factory: what each stage declares to the driver
// (name, gate kind, scope, quality gating), and that every stage accepts any body,
// finding nothing to do in a body that holds nothing it looks for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "config/dense_config.h"
#include "gate.h"
#include "json/parse.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/cache/stage.h"
#include "stages/dedup/stage.h"
#include "stages/hygiene/stage.h"
#include "stages/image/stage.h"
#include "stages/json_crush/stage.h"
#include "stages/ngram/stage.h"
#include "stages/output/stage.h"
#include "stages/retrieve/stage.h"
#include "stages/serialize/stage.h"
#include "stages/skeleton/minify_code.h"
#include "stages/skeleton/skeleton.h"
#include "stages/tool_definitions/stage.h"
#include "stages/toolout/stage.h"
#include "support/stage_harness.h"

namespace quarnex_core::stages {
namespace {

using gate::GateKind;
using gate::Scope;

// A configuration with every behaviour switched on, so that each stage is built with
// the settings that make it do the most.
config::DenseConfig everything_on() {
  config::DenseConfig c = *config::DenseConfig::preset("aggressive");
  c.output_control = c.output_compact_code = c.output_frugal_tools = c.output_anti_overthink = true;
  c.tool_select = c.tool_trim_desc = c.tool_minify_schema = true;
  c.strip_base64 = c.normalize_unicode = c.dedup_near = true;
  return c;
}

struct Case {
  std::function<std::unique_ptr<gate::Transform>()> make;
  const char* name;
  GateKind gate_kind;
  Scope scope;
  // Stages that add to any object body (instructions, a cache key) always find
  // something to do there; for them only bodies that are not objects stay unchanged.
  bool adds_to_objects = false;
};

const std::vector<Case>& stage_cases() {
  static const config::DenseConfig all = everything_on();
  static const std::vector<Case> cases = {
      {[] { return toolout::make_toolout_stage(toolout::ToolOutputSettings::from_config(all)); }, "toolout",
       GateKind::TokenGated, Scope::ToolResults},
      {[] {
         return retrieve::make_retrieve_stage({0.3, 1, 0.5, true, true, true});
       },
       "retrieve", GateKind::TokenGated, Scope::Conversation},
      {[] {
         return skeleton::make_skeleton_stage({1, true, 1});
       },
       "skeleton", GateKind::TokenGated, Scope::Conversation},
      {[] { return skeleton::make_minify_code_stage(); }, "minify-code", GateKind::TokenGated, Scope::Conversation},
      {[] { return image::make_image_stage("low"); }, "image", GateKind::Unmetered, Scope::Conversation},
      {[] {
         return hygiene::make_hygiene_stage({3, true, true});
       },
       "hygiene", GateKind::TokenGated, Scope::Conversation},
      {[] { return json_crush::make_json_crush_stage(2); }, "json-crush", GateKind::TokenGated, Scope::ToolResults},
      {[] { return serialize::make_serialize_stage({}); }, "serialize-toon", GateKind::TokenGated, Scope::Conversation},
      {[] {
         return dedup::make_dedup_stage({3, true});
       },
       "dedup", GateKind::TokenGated, Scope::Conversation},
      {[] { return ngram::make_ngram_stage({}); }, "ngram", GateKind::TokenGated, Scope::Conversation},
      // The tool stage is the one whose name follows its settings.
      {[] {
         return tool_definitions::make_tool_stage({300, false, true, false});
       },
       "tool_trim", GateKind::TokenGated, Scope::ToolDefinitions},
      {[] {
         return tool_definitions::make_tool_stage({300, true, false, true});
       },
       "tools", GateKind::TokenGated, Scope::ToolDefinitions},
      {[] { return output::make_output_control_stage(output::OutputControlSettings::from_config(all)); },
       "output-control", GateKind::OutputShaping, Scope::Conversation, true},
      {[] { return cache::make_cache_stage(cache::CacheSettings::from_config(all)); }, "cache", GateKind::Unmetered,
       Scope::ToolDefinitions, true},
  };
  return cases;
}

TEST(StageContract, Declarations) {
  for (const Case& c : stage_cases()) {
    const auto stage = c.make();
    EXPECT_EQ(stage->name(), c.name);
    EXPECT_EQ(stage->gate_kind(), c.gate_kind) << c.name;
    EXPECT_EQ(stage->scope(), c.scope) << c.name;
    // The driver picks the stages it quality-checks by name; none asks for it itself.
    EXPECT_FALSE(stage->quality_gated()) << c.name;
  }
}

// Bodies that are not objects, are empty, or hold the keys stages look for with values
// of the wrong types: every stage succeeds and, unless it adds to every object, leaves
// them as they are, in every shape.
TEST(StageContract, AcceptsAnyBody) {
  const char* bodies[] = {
      "[]",
      "[1,2]",
      "null",
      "7",
      R"("text")",
      "{}",
      R"({"messages":7})",
      R"({"messages":[{"content":1}]})",
      R"({"messages":[7,null,{"role":3,"content":[5,{"type":"text","text":2}]}]})",
      R"({"contents":5,"systemInstruction":[1]})",
      R"({"contents":[{"parts":7},{"role":"user","parts":[{"text":1}]}]})",
      R"({"input":{"x":1},"instructions":3})",
      R"({"system":[1,{"text":2}],"tools":"none"})",
      R"({"tools":[1,null,"x",{"function":3},{"functionDeclarations":7}]})",
  };
  for (const Case& c : stage_cases()) {
    const auto stage = c.make();
    for (Provider shape : {Provider::OpenAi, Provider::Anthropic, Provider::Google}) {
      for (const char* body : bodies) {
        SCOPED_TRACE(std::string(c.name) + " on " + body);
        const json::Value before = *json::parse(body);
        const json::Value after = quarnex_test::apply_stage(*stage, body, shape);  // fails the test on an error
        if (!c.adds_to_objects || !before.is_object()) {
          EXPECT_EQ(json::to_compact(after), json::to_compact(before));
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarnex_core::stages

// The image stage against a recording adapter: what it asks of the adapter, in which
// order, and what it declares to the driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/provider.h"
#include "stages/image/stage.h"

namespace {

using namespace quarnex_core;

// Records the image operations; every other operation is unused by the stage.
class RecordingProvider final : public provider::Provider {
 public:
  // Mutable so the const overrides can record. Each entry names one adapter operation in call
  // order, and a detail call carries its value.
  mutable std::vector<std::string> calls;

  // Returns a fixed kind, and the query methods return empty values, so a stage reading them sees
  // an empty request.
  quarnex_core::Provider kind() const override { return quarnex_core::Provider::OpenAi; }
  std::vector<std::string> content_text_pointers(const ir::Request&) const override { return {}; }
  std::optional<provider::Role> role_at(const ir::Request&, std::string_view) const override { return std::nullopt; }
  void set_max_tokens(ir::Request&, uint64_t) const override { calls.push_back("set_max_tokens"); }
  std::optional<uint64_t> max_tokens(const ir::Request&) const override { return std::nullopt; }
  void add_stop_sequence(ir::Request&, std::string_view) const override { calls.push_back("add_stop"); }
  void add_system_instruction(ir::Request&, std::string_view) const override { calls.push_back("add_system"); }
  void bind_structured_output(ir::Request&, std::string_view, json::Value) const override { calls.push_back("bind"); }
  std::vector<provider::ToolDescriptor> tool_descriptors(const ir::Request&) const override { return {}; }
  void retain_tools(ir::Request&, const std::vector<bool>&) const override { calls.push_back("retain"); }
  void truncate_tool_descriptions(ir::Request&, uint64_t) const override { calls.push_back("truncate"); }
  std::optional<std::string> answer_text(const json::Value&) const override { return std::nullopt; }
  // Appends the detail to the tag, so an empty detail records "detail:", which differs from having
  // no detail call at all.
  void set_image_detail(ir::Request&, std::string_view detail) const override {
    calls.push_back("detail:" + std::string(detail));
  }
  void downscale_images(ir::Request&) const override { calls.push_back("downscale"); }
};

// Each case uses a fresh adapter and an empty request. The detail call appears only when a detail
// is given, and it comes before "downscale".
TEST(ImageStage, SetsTheDetailBeforeDownscaling) {
  struct Case {
    const char* name;
    std::optional<std::string> detail;
    std::vector<std::string> want;
  } cases[] = {
      {"no detail", std::nullopt, {"downscale"}},
      {"low detail", "low", {"detail:low", "downscale"}},
      {"empty detail is still a setting", "", {"detail:", "downscale"}},
  };
  for (const Case& c : cases) {
    RecordingProvider adapter;
    ir::Request request;
    // The stage receives the optional detail as given. An empty string is passed as a value, not
    // treated as absent.
    const Status status = stages::image::make_image_stage(c.detail)->apply(request, adapter);
    EXPECT_TRUE(status.ok()) << c.name;
    // Comparing the whole vector checks the order and also that no other recorded operation ran.
    EXPECT_EQ(adapter.calls, c.want) << c.name;
  }
}

}  // namespace

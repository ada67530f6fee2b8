/*
 * Sets the configured image detail level on the request when one is given, then has the provider
 * downscale the request's images; the provider does all locating and resizing, so the stage only
 * picks which calls run and always reports success.
 */
#include "stages/image/stage.h"

#include "provider/provider.h"

namespace quarnex_core::stages::image {
namespace {

class ImageStage final : public gate::Transform {
 public:
  explicit ImageStage(std::optional<std::string> image_detail) : image_detail_(std::move(image_detail)) {}

  std::string_view name() const override { return IMAGE_STAGE_NAME; }
  gate::GateKind gate_kind() const override { return gate::GateKind::Unmetered; }
  gate::Scope scope() const override { return gate::Scope::Conversation; }

  // Never fails: an image that cannot be fitted stays as it was.
  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    if (image_detail_) provider.set_image_detail(request, *image_detail_);
    provider.downscale_images(request);
    return Ok{};
  }

 private:
  // When absent, set_image_detail is never called and only downscaling runs.
  std::optional<std::string> image_detail_;
};

}  // namespace

std::unique_ptr<gate::Transform> make_image_stage(std::optional<std::string> image_detail) {
  return std::make_unique<ImageStage>(std::move(image_detail));
}

}  // namespace quarnex_core::stages::image

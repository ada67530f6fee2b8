// The image stage ("image"): fits inline images under the provider's size limits and
// optionally sets OpenAI's image detail level. It finds nothing itself; the adapter
// locates the images and fits each one (`set_image_detail`, `downscale_images`).
// Unmetered (images do not show in text token counts), scope Conversation, not
// quality-gated. Holds only a copy of its setting; `apply` may run on any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gate.h"

namespace quarnex_core::stages::image {

inline constexpr std::string_view IMAGE_STAGE_NAME = "image";

// The stage, built from the configuration's `image_detail`.
std::unique_ptr<gate::Transform> make_image_stage(std::optional<std::string> image_detail);

}  // namespace quarnex_core::stages::image

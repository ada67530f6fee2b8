// Shape detection: which API shape a body the caller did not name is written for.
// A pure function of the body; safe on any thread.
#pragma once

#include <string_view>

#include "error.h"
#include "json/value.h"
#include "provider_kind.h"

namespace quarnex_core::provider {

inline constexpr std::string_view DETECT_FAILURE =
    "could not auto-detect provider from request shape; pass --provider openai|anthropic";

// The shape of a body the caller did not name, or the failure DETECT_FAILURE.
Result<quarnex_core::Provider> detect(const json::Value& body);

}  // namespace quarnex_core::provider

// Runs one stage on a body as the driver would hand it over: parse the body, build the
// request for a shape, apply the stage with an adapter, and give back the edited body.
// A body that does not parse or a stage that fails fails the current test (the body
// is then returned as far as it got). Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

#include "gate.h"
#include "ir.h"
#include "json/value.h"
#include "provider/provider.h"

namespace quarnex_test {

// The request for `body` (parsed) in the given shape.
quarnex_core::ir::Request request_of(std::string_view body,
                                     quarnex_core::Provider shape = quarnex_core::Provider::OpenAi);

// The body after `stage` ran with the adapter of `shape`.
quarnex_core::json::Value apply_stage(const quarnex_core::gate::Transform& stage, std::string_view body,
                                      quarnex_core::Provider shape = quarnex_core::Provider::OpenAi);
// The body after `stage` ran with `adapter` (the request keeps the default shape).
quarnex_core::json::Value apply_stage(const quarnex_core::gate::Transform& stage, std::string_view body,
                                      const quarnex_core::provider::Provider& adapter);

// The same, printed as compact JSON.
std::string run_stage(const quarnex_core::gate::Transform& stage, std::string_view body,
                      quarnex_core::Provider shape = quarnex_core::Provider::OpenAi);

}  // namespace quarnex_test

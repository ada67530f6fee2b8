// A caller's window on the stage loop: called once for every stage whose result was
// kept and changed the document, with the document as it was before the stage and as
// the stage left it. Used by tools that show people what a stage removed. Called on the
// calling thread during the call; the documents are only lent for the call.
#pragma once

#include <functional>
#include <string_view>

#include "json/value.h"

namespace quarnex_core::pipeline {

using StageObserver = std::function<void(std::string_view stage, const json::Value& before, const json::Value& after)>;

}  // namespace quarnex_core::pipeline

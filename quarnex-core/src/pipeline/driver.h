// The pipeline driver: parse, settle the shape and counter, build the stage list, run
// every stage under the token gate and the quality gate, measure the frozen prefix
// and print the document back.
//
// Runs entirely on the calling thread, takes no locks of its own and keeps nothing
// between calls. The stage list is produced by a factory so that tests can run the
// driver over stages of their own; the library always uses `build_stages`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compress.h"
#include "config/dense_config.h"
#include "gate.h"
#include "ir.h"
#include "pipeline/stage_observer.h"
#include "provider/provider.h"

namespace quarnex_core::pipeline {

using StageList = std::vector<std::unique_ptr<gate::Transform>>;
using StageFactory = std::function<StageList(const config::DenseConfig&)>;

// The stages the configuration turns on, in the fixed pipeline order.
StageList build_stages(const config::DenseConfig& config);

// The preset the `auto` switch picks for a request: "agent", "code", "rag" or
// "aggressive".
std::string_view choose_auto_preset(const ir::Request& request, const provider::Provider& adapter);

// The driver, with the stage list taken from `factory`; `observer`, when set, sees
// every kept stage that changed the document.
Result<CompressOutput> run(std::string_view body, std::optional<Provider> provider, const config::DenseConfig& config,
                           std::map<std::string, std::string> model_recovery, std::vector<std::string> passthrough,
                           const StageFactory& factory, const StageObserver& observer = {});

}  // namespace quarnex_core::pipeline

// The JSON error bodies the proxy answers with when it cannot deliver a response
// (upstream unreachable, TLS failure, timeout, oversized request), written in the
// error shape of the provider the client is talking to, so its SDK raises its usual
// API error. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "provider_kind.h"

namespace quarnex_proxy {

// OpenAI: {"error":{"message","type","param","code"}}; Anthropic: {"type":"error",
// "error":{"type","message"}}; Google: {"error":{"code","message","status"}}.
std::string provider_error_body(quarnex_core::Provider provider, unsigned status, std::string_view message);

}  // namespace quarnex_proxy

// Which provider a request is for and whether its body is compressed, decided from the
// method, the path and (for paths several providers share) the auth headers. Pure and
// thread-safe.
//
// Compressed routes: POST /v1/chat/completions and /v1/responses (OpenAI),
// POST /v1/messages (Anthropic), POST /v1beta/models/{model}:generateContent and
// :streamGenerateContent, also under /v1/models/ (Google). Everything else is
// forwarded unchanged to the provider it belongs to.
#pragma once

#include <string>
#include <string_view>

#include "provider_kind.h"

namespace quarnex_proxy {

struct RequestFacts {
  std::string_view method;             // "POST", "GET", ...
  std::string_view target;             // origin-form: path and query
  bool has_anthropic_headers = false;  // anthropic-version or x-api-key
  bool has_google_key_header = false;  // x-goog-api-key
};

struct Route {
  quarnex_core::Provider provider = quarnex_core::Provider::OpenAi;  // upstream and error shape
  bool compress = false;                                             // the body has this provider's request shape
  std::string name;   // for the log: "openai.chat", "anthropic.messages", "google.generate", "forward"
  std::string model;  // from the path (Google routes); empty otherwise
};

Route route_request(const RequestFacts& facts);

}  // namespace quarnex_proxy

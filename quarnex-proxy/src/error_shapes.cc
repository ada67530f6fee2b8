/*
 * Builds an error body in the JSON shape of the client's provider. The message gets the prefix
 * "quarnex proxy: " and is escaped once as a JSON string, then spliced into a fixed template per
 * provider. A small status table per provider fills that shape's type, status or code field,
 * falling back to a generic kind for any other status.
 */
#include "error_shapes.h"

#include "json/print.h"
#include "json/value.h"

namespace quarnex_proxy {
namespace {

using quarnex_core::Provider;

// Printing a JSON string value yields the quoted, escaped literal, so client-sourced text in the
// message cannot break the surrounding template.
std::string quoted(std::string_view text) { return quarnex_core::json::to_compact(quarnex_core::json::Value(text)); }

std::string_view anthropic_type(unsigned status) {
  switch (status) {
    case 400:
      return "invalid_request_error";
    case 408:
    case 504:
      return "timeout_error";
    case 413:
      return "request_too_large";
    case 529:
      return "overloaded_error";
    default:
      return "api_error";
  }
}

std::string_view google_status(unsigned status) {
  switch (status) {
    case 400:
    case 413:
      return "INVALID_ARGUMENT";
    case 408:
    case 504:
      return "DEADLINE_EXCEEDED";
    case 503:
    case 502:
      return "UNAVAILABLE";
    default:
      return "INTERNAL";
  }
}

std::string_view openai_code(unsigned status) {
  switch (status) {
    case 408:
    case 504:
      return "upstream_timeout";
    case 413:
      return "request_too_large";
    case 502:
      return "upstream_unavailable";
    default:
      return "proxy_error";
  }
}

}  // namespace

std::string provider_error_body(Provider provider, unsigned status, std::string_view message) {
  const std::string text = quoted("quarnex proxy: " + std::string(message));
  switch (provider) {
    case Provider::Anthropic:
      return R"({"type":"error","error":{"type":")" + std::string(anthropic_type(status)) + R"(","message":)" + text +
             "}}";
    case Provider::Google:
      return R"({"error":{"code":)" + std::to_string(status) + R"(,"message":)" + text + R"(,"status":")" +
             std::string(google_status(status)) + "\"}}";
    // The OpenAI shape is built after the switch, so any Provider value not matched above also
    // gets it. Example: Google with 504 gives {"error":{"code":504,"message":"quarnex proxy:
    // ...","status":"DEADLINE_EXCEEDED"}}.
    case Provider::OpenAi:
      break;
  }
  return R"({"error":{"message":)" + text + R"(,"type":"proxy_error","param":null,"code":")" +
         std::string(openai_code(status)) + "\"}}";
}

}  // namespace quarnex_proxy

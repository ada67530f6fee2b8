#include "routes.h"

#include <gtest/gtest.h>

namespace {

using quarnex_core::Provider;
using quarnex_proxy::route_request;

TEST(ProxyRoutes, ProviderAndCompressionFollowMethodPathAndAuthHeaders) {
  struct Case {
    const char* name;
    const char* method;
    const char* target;
    bool anthropic_headers;
    bool google_header;
    Provider provider;
    bool compress;
    const char* route;
    const char* model;
  };
  const Case cases[] = {
      {"openai chat", "POST", "/v1/chat/completions", false, false, Provider::OpenAi, true, "openai.chat", ""},
      {"openai chat with query", "POST", "/v1/chat/completions?x=1", false, false, Provider::OpenAi, true,
       "openai.chat", ""},
      {"openai responses", "POST", "/v1/responses", false, false, Provider::OpenAi, true, "openai.responses", ""},
      {"anthropic messages", "POST", "/v1/messages", true, false, Provider::Anthropic, true, "anthropic.messages", ""},
      {"anthropic messages without its headers", "POST", "/v1/messages", false, false, Provider::Anthropic, true,
       "anthropic.messages", ""},
      {"google v1beta generate", "POST", "/v1beta/models/gemini-2.0-flash:generateContent", false, true,
       Provider::Google, true, "google.generate", "gemini-2.0-flash"},
      {"google v1 generate", "POST", "/v1/models/gemini-2.0-flash:generateContent", false, true, Provider::Google, true,
       "google.generate", "gemini-2.0-flash"},
      {"google stream with alt=sse", "POST", "/v1beta/models/gemini-2.5-pro:streamGenerateContent?alt=sse", false,
       false, Provider::Google, true, "google.stream", "gemini-2.5-pro"},
      // Forwarded unchanged.
      {"chat completions by GET", "GET", "/v1/chat/completions", false, false, Provider::OpenAi, false, "forward", ""},
      {"openai model list", "GET", "/v1/models", false, false, Provider::OpenAi, false, "forward", ""},
      {"anthropic model list", "GET", "/v1/models", true, false, Provider::Anthropic, false, "forward", ""},
      {"anthropic count_tokens", "POST", "/v1/messages/count_tokens", true, false, Provider::Anthropic, false,
       "forward", ""},
      {"google count tokens", "POST", "/v1beta/models/gemini-2.0-flash:countTokens", false, true, Provider::Google,
       false, "forward", ""},
      {"google embed under /v1", "POST", "/v1/models/text-embedding-004:embedContent", false, true, Provider::Google,
       false, "forward", ""},
      {"google key in the query", "GET", "/v1/models?key=abc", false, false, Provider::Google, false, "forward", ""},
      {"google model list", "GET", "/v1beta/models", false, false, Provider::Google, false, "forward", ""},
      {"openai embeddings", "POST", "/v1/embeddings", false, false, Provider::OpenAi, false, "forward", ""},
      {"openai files", "POST", "/v1/files", false, false, Provider::OpenAi, false, "forward", ""},
      {"model path with a slash is no generate call", "POST", "/v1beta/models/a/b:generateContent", false, true,
       Provider::Google, false, "forward", ""},
      {"empty model", "POST", "/v1beta/models/:generateContent", false, true, Provider::Google, false, "forward", ""},
      {"prefix lookalike", "POST", "/v1/chat/completionsX", false, false, Provider::OpenAi, false, "forward", ""},
  };
  for (const Case& c : cases) {
    quarnex_proxy::Route r = route_request({c.method, c.target, c.anthropic_headers, c.google_header});
    EXPECT_EQ(r.provider, c.provider) << c.name;
    EXPECT_EQ(r.compress, c.compress) << c.name;
    EXPECT_EQ(r.name, c.route) << c.name;
    EXPECT_EQ(r.model, c.model) << c.name;
  }
}

}  // namespace

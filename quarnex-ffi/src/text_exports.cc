// The plain C functions beside the buffer protocol: compress with C strings in and
// out, count tokens, the version and the preset names. Each catches every exception
// (memory exhaustion included) and turns it into status 2, so nothing crosses into the
// host. Texts handed out are malloc'd copies that quarnex_ffi_string_free releases.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "compress.h"
#include "config/dense_config.h"
#include "config_text.h"
#include "json/print.h"
#include "json/value.h"
#include "quarnex.h"
#include "quarnex/version.h"
#include "report_json.h"
#include "text/ascii_case.h"
#include "token_count.h"

namespace quarnex_ffi {
namespace {

// A malloc'd copy of `text`, or null when memory runs out.
char* copy_out(std::string_view text) noexcept {
  // Allocates one byte more than the text to hold the terminating NUL, so an empty view still
  // yields a one-byte "" string rather than null.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// {"error":MESSAGE}, or null when even that cannot be allocated.
char* error_report(std::string_view message) noexcept {
  // Building the JSON can throw on allocation. Catching everything keeps the noexcept promise and
  // turns any failure into a null report.
  try {
    quarnex_core::json::Object object;
    object.set("error", quarnex_core::json::Value(std::string(message)));
    return copy_out(quarnex_core::json::to_compact(quarnex_core::json::Value(std::move(object))));
  } catch (...) {
    return nullptr;
  }
}

// Null or empty: absent. Otherwise a provider name in any letter case.
quarnex_core::Result<std::optional<quarnex_core::Provider>> provider_argument(const char* name) {
  // Both null and "" mean auto-detect, so a host that cannot pass null can pass an empty string.
  if (name == nullptr || *name == '\0') return std::optional<quarnex_core::Provider>();
  std::optional<quarnex_core::Provider> provider =
      quarnex_core::provider_from_name(quarnex_core::text::ascii_lower(name));
  // Matching happens after ascii_lower, so "OpenAI" and "openai" both match, while the message
  // quotes the name exactly as given.
  if (!provider) {
    return quarnex_core::Error("unknown provider '" + std::string(name) + "' (expected openai, anthropic or google)");
  }
  return provider;
}

int compress_text(const char* body, const char* provider_name, const char* preset, const char* config_text,
                  char** out_body, char** out_report) {
  // out_report may end up null if even the report cannot be allocated; the returned status still
  // signals the error.
  if (body == nullptr) {
    *out_report = error_report("the body is a null pointer");
    return QUARNEX_CALL_ERROR;
  }
  auto provider = provider_argument(provider_name);
  if (!provider) {
    *out_report = error_report(provider.error().full());
    return QUARNEX_CALL_ERROR;
  }
  std::optional<quarnex_core::config::DenseConfig> config;
  // This is checked before either argument is parsed, so passing both fails even when each one is
  // valid.
  if (preset != nullptr && config_text != nullptr) {
    *out_report = error_report("give a preset or a configuration, not both");
    return QUARNEX_CALL_ERROR;
  }
  // The preset name is passed on as given, without the lowering applied to the provider name.
  if (preset != nullptr) {
    config = quarnex_core::config::DenseConfig::preset(preset);
    if (!config) {
      *out_report = error_report("unknown preset '" + std::string(preset) +
                                 "' (expected one of: " + quarnex_core::config::joined_preset_names(",") + ")");
      return QUARNEX_CALL_ERROR;
    }
  } else if (config_text != nullptr) {
    auto read = config_from_text(config_text);
    if (!read) {
      *out_report = error_report(read.error().full());
      return QUARNEX_CALL_ERROR;
    }
    config = std::move(read).value();
  }
  // With neither a preset nor a configuration text, the engine is called without a configuration.
  auto result =
      config ? quarnex_core::compress_with_config(body, *provider, *config) : quarnex_core::compress(body, *provider);
  if (!result) {
    *out_report = error_report(result.error().full());
    return QUARNEX_CALL_ERROR;
  }
  // The report is built before either copy is made, so a throw from report_json leaves nothing
  // allocated.
  const std::string report = quarnex_core::report_json(*result, false);
  *out_body = copy_out(result->request_json);
  *out_report = copy_out(report);
  // A failed copy becomes bad_alloc, so the caller's handler frees whichever copy did succeed and
  // reports "out of memory".
  if (*out_body == nullptr || *out_report == nullptr) throw std::bad_alloc();
  return QUARNEX_CALL_SUCCESS;
}

}  // namespace
}  // namespace quarnex_ffi

extern "C" {

int quarnex_ffi_compress_text(const char* body, const char* provider, const char* preset, const char* config,
                              char** out_body, char** out_report) {
  // Without both output pointers there is nowhere to report anything, so this returns status 2 and
  // writes nothing.
  if (out_body == nullptr || out_report == nullptr) return QUARNEX_CALL_UNEXPECTED_ERROR;
  *out_body = nullptr;
  *out_report = nullptr;
  // The outputs were nulled above, so the free calls in the handlers are valid wherever the throw
  // came from.
  try {
    return quarnex_ffi::compress_text(body, provider, preset, config, out_body, out_report);
  } catch (const std::exception& e) {
    // On any exception the body is discarded, and only the report carries the message.
    std::free(*out_body);
    std::free(*out_report);
    *out_body = nullptr;
    *out_report = quarnex_ffi::error_report(dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what());
  } catch (...) {
    std::free(*out_body);
    std::free(*out_report);
    *out_body = nullptr;
    *out_report = quarnex_ffi::error_report("Unknown panic!");
  }
  return QUARNEX_CALL_UNEXPECTED_ERROR;
}

int quarnex_ffi_count_tokens(const char* text, uint64_t length, const char* model, const char* provider,
                             uint64_t* out_count, int* out_exact) {
  // A null text with length 0 counts as empty text, and out_exact is optional.
  if ((text == nullptr && length != 0) || out_count == nullptr) return QUARNEX_CALL_UNEXPECTED_ERROR;
  try {
    auto chosen = quarnex_ffi::provider_argument(provider);
    // An unknown provider is a declared error, with no message because this function has no report
    // output.
    if (!chosen) return QUARNEX_CALL_ERROR;
    std::optional<std::string> model_name;
    // An empty model name is treated as absent, the same way an empty provider name is.
    if (model != nullptr && *model != '\0') model_name = model;
    quarnex_core::TokenCount counted =
        quarnex_core::count_tokens(std::string_view(text == nullptr ? "" : text, length), model_name, *chosen);
    *out_count = counted.count;
    if (out_exact != nullptr) *out_exact = counted.exact ? 1 : 0;
    return QUARNEX_CALL_SUCCESS;
  } catch (...) {
    return QUARNEX_CALL_UNEXPECTED_ERROR;
  }
}

const char* quarnex_ffi_version(void) { return QUARNEX_VERSION; }

const char* quarnex_ffi_preset_names(void) {
  try {
    // The function-local static is initialised once, even across threads. If building it throws,
    // initialisation is attempted again on the next call, and the pointer stays valid for the rest
    // of the program.
    static const std::string names = quarnex_core::config::joined_preset_names(",");
    return names.c_str();
  } catch (...) {
    // Returns an empty static string rather than null, so callers need no null check.
    return "";
  }
}

// free ignores null, so passing a null output left by a failed call is allowed.
void quarnex_ffi_string_free(char* text) { std::free(text); }

}  // extern "C"

#include "lift_arguments.h"

#include "wire_reader.h"

namespace quarnex_ffi {

using quarnex_core::Error;
using quarnex_core::Provider;
using quarnex_core::Result;

Result<std::optional<Provider>> lift_provider(std::span<const uint8_t> bytes) {
  WireReader reader(bytes);
  Result<bool> present = reader.read_option_tag();
  if (!present) return std::move(present).error();
  std::optional<Provider> provider;
  if (*present) {
    Result<int32_t> variant = reader.read_i32();
    if (!variant) return std::move(variant).error();
    switch (*variant) {
      case 1: provider = Provider::OpenAi; break;
      case 2: provider = Provider::Anthropic; break;
      case 3: provider = Provider::Google; break;
      default: return Error("Invalid Provider enum value: " + std::to_string(*variant));
    }
  }
  if (auto done = reader.finish(); !done) return std::move(done).error();
  return provider;
}

Result<std::optional<std::string>> lift_preset(std::span<const uint8_t> bytes) {
  WireReader reader(bytes);
  Result<bool> present = reader.read_option_tag();
  if (!present) return std::move(present).error();
  std::optional<std::string> preset;
  if (*present) {
    Result<std::string> text = reader.read_string();
    if (!text) return std::move(text).error();
    preset = std::move(*text);
  }
  if (auto done = reader.finish(); !done) return std::move(done).error();
  return preset;
}

}  // namespace quarnex_ffi

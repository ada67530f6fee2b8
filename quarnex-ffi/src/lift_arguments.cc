/*
 * Decodes the two optional compress arguments with a WireReader. Each reads an option tag byte,
 * then either a big-endian i32 variant for Provider or a UTF-8 string for the preset, and finally
 * checks that no bytes remain. Every step returns on its first failure.
 */
#include "lift_arguments.h"

#include "wire_reader.h"

namespace quarnex_ffi {

using quarnex_core::Error;
using quarnex_core::Provider;
using quarnex_core::Result;

Result<std::optional<Provider>> lift_provider(std::span<const uint8_t> bytes) {
  WireReader reader(bytes);
  Result<bool> present = reader.read_option_tag();
  QUARNEX_TRY(present);
  std::optional<Provider> provider;
  if (*present) {
    Result<int32_t> variant = reader.read_i32();
    QUARNEX_TRY(variant);
    // Variant numbers start at 1, so 0 and any number above 3 are rejected.
    switch (*variant) {
      case 1:
        provider = Provider::OpenAi;
        break;
      case 2:
        provider = Provider::Anthropic;
        break;
      case 3:
        provider = Provider::Google;
        break;
      default:
        return Error("Invalid Provider enum value: " + std::to_string(*variant));
    }
  }
  QUARNEX_TRY(reader.finish());
  return provider;
}

Result<std::optional<std::string>> lift_preset(std::span<const uint8_t> bytes) {
  WireReader reader(bytes);
  Result<bool> present = reader.read_option_tag();
  QUARNEX_TRY(present);
  std::optional<std::string> preset;
  if (*present) {
    Result<std::string> text = reader.read_string();
    QUARNEX_TRY(text);
    preset = std::move(*text);
  }
  QUARNEX_TRY(reader.finish());
  return preset;
}

}  // namespace quarnex_ffi

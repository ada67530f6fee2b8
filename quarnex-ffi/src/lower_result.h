// Encodes what quarnex_ffi_compress returns: the CompressOutput record on success and
// the QuarnexError enumeration on the declared failure. Pure functions; thread-safe.
// They throw std::length_error when a string or list is too long to encode.
#pragma once

#include <string>
#include <string_view>

#include "compress.h"

namespace quarnex_ffi {

// Wire numbers of the QuarnexError variants.
inline constexpr int32_t ERROR_COMPRESS = 1;
inline constexpr int32_t ERROR_UNKNOWN_PRESET = 2;

std::string lower_compress_output(const quarnex_core::CompressOutput& output);
std::string lower_compress_error(std::string_view detail);
std::string lower_unknown_preset_error(std::string_view name);

}  // namespace quarnex_ffi

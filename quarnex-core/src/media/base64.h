// Standard Base64 (RFC 4648, section 4: the "+/" alphabet with "=" padding), strict:
// the decoder accepts only canonical text, so that an image is re-encoded only when
// its text is exactly what an encoder would have written. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnex_core::media {

// The bytes of `text`, or nullopt when it is not canonical padded Base64: a length
// that is not a multiple of 4, a character outside the alphabet (white space
// included), misplaced padding, or non-zero bits left over in the last group.
std::optional<std::string> base64_decode(std::string_view text);

std::string base64_encode(std::string_view bytes);

}  // namespace quarnex_core::media

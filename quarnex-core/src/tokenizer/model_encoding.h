// Which encoding an OpenAI model name uses: fine-tune names, exact names, then name
// prefixes, all case-sensitive. Pure function, thread-safe.
#pragma once

#include <optional>
#include <string_view>

#include "tokenizer/encoding.h"

namespace quarnex_core::tokenizer {

// The encoding of the model, or nullopt when the name is not known.
std::optional<EncodingId> encoding_for_model(std::string_view model);

}  // namespace quarnex_core::tokenizer

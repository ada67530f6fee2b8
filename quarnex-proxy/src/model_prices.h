// List prices of input tokens, used to estimate the money a saving is worth. A small
// table by model-name prefix (US dollars per million input tokens, the providers'
// published standard rates); the longest matching prefix wins, so "gpt-4o-mini-2024"
// takes the "gpt-4o-mini" price. Models not in the table have no price. Read-only data;
// thread-safe.
#pragma once

#include <optional>
#include <string_view>

namespace quarnex_proxy {

std::optional<double> input_price_per_million(std::string_view model);

}  // namespace quarnex_proxy

/*
 * Looks up a model's input price by scanning a fixed prefix table and keeping the longest prefix
 * the name starts with.
 */
#include "model_prices.h"

#include <array>
#include <utility>

namespace quarnex_proxy {
namespace {

// Standard (non-batch, non-cached) input prices, USD per million tokens.
constexpr std::array<std::pair<std::string_view, double>, 16> PRICES = {{
    {"gpt-4o", 2.50},
    {"gpt-4o-mini", 0.15},
    {"gpt-4.1", 2.00},
    {"gpt-4.1-mini", 0.40},
    {"gpt-4.1-nano", 0.10},
    {"o3", 2.00},
    {"o4-mini", 1.10},
    {"claude-opus-4", 15.00},
    {"claude-sonnet-4", 3.00},
    {"claude-3-7-sonnet", 3.00},
    {"claude-3-5-haiku", 0.80},
    {"claude-haiku-4", 1.00},
    {"gemini-2.5-pro", 1.25},
    {"gemini-2.5-flash", 0.30},
    {"gemini-2.0-flash", 0.10},
    {"gemini-1.5-pro", 1.25},
}};

}  // namespace

std::optional<double> input_price_per_million(std::string_view model) {
  std::optional<double> price;
  size_t best = 0;
  for (const auto& [prefix, dollars] : PRICES) {
    // The strict > keeps the longest match. Example: "gpt-4.1-nano-x" matches "gpt-4.1" (7 chars),
    // then "gpt-4.1-nano" (12), so 0.10 wins. An empty or unlisted name leaves the result nullopt.
    if (model.starts_with(prefix) && prefix.size() > best) {
      best = prefix.size();
      price = dollars;
    }
  }
  return price;
}

}  // namespace quarnex_proxy

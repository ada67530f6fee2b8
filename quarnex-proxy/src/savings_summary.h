// The summary of the savings log shown by `quarnex stats` and the dashboard: totals for
// today (local midnight on), the last 7 days and all rows kept, and the models and
// stages that saved most over all rows. Rendered as text or one JSON object. Pure
// functions over a store; thread-safe as the store is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "proxy_store.h"

namespace quarnex_proxy {

struct SavingsSummary {
  WindowTotals today;
  WindowTotals week;
  WindowTotals all;
  std::vector<NamedSaving> models;
  std::vector<NamedSaving> stages;
};

SavingsSummary summarise(ProxyStore& store, int64_t now_ms);
std::string summary_text(const SavingsSummary& summary);
std::string summary_json(const SavingsSummary& summary);

// `text` as a JSON string literal (quotes included); bytes below U+0020, the quotation
// mark and the reverse solidus are escaped, invalid UTF-8 bytes become U+FFFD.
std::string json_string(std::string_view text);

}  // namespace quarnex_proxy

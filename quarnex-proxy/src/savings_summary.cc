/*
 * Builds the savings report from the proxy store. summarise takes one snapshot: totals since local
 * midnight, over the last seven days and over all time, plus the top five models and stages of all
 * time. summary_text renders that snapshot as an aligned table and summary_json as one JSON
 * object. Names in the JSON go through json_string, which escapes quotes, backslashes and control
 * bytes and replaces invalid UTF-8 bytes.
 */
#include "savings_summary.h"

#include <cstdio>
#include <ctime>

#include "text/utf8.h"

namespace quarnex_proxy {
namespace {

constexpr size_t TOP = 5;
constexpr int64_t MS_PER_DAY = 86'400'000;

// Sub-second milliseconds are dropped. Setting tm_isdst to -1 lets mktime decide daylight saving
// for midnight itself. Example: 14:30 local time gives that same day's 00:00 local, in
// milliseconds.
int64_t local_midnight_ms(int64_t now_ms) {
  std::time_t now = static_cast<std::time_t>(now_ms / 1000);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local)) * 1000;
}

// Clamped at zero so a window where compression grew the count cannot wrap the unsigned
// subtraction.
uint64_t saved(const WindowTotals& t) {
  return t.tokens_before > t.tokens_after ? t.tokens_before - t.tokens_after : 0;
}

// A percentage of tokens_before: 1000 before and 750 after gives 25.0. Zero tokens before gives 0
// rather than a division by zero.
double share(const WindowTotals& t) {
  return t.tokens_before == 0 ? 0.0 : 100.0 * static_cast<double>(saved(t)) / static_cast<double>(t.tokens_before);
}

// snprintf truncates anything past 255 characters; the result is whatever fit.
std::string format(const char* pattern, auto... values) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, values...);
  return buf;
}

std::string window_json(const WindowTotals& t) {
  // share_saved is a fraction from 0 to 1, while the text table prints the same value as a
  // percentage.
  return format(R"({"requests":%llu,"tokens_before":%llu,"tokens_after":%llu,"tokens_saved":%llu,)"
                R"("share_saved":%.4f,"usd_saved":%.6f,"unpriced_tokens_saved":%llu})",
                static_cast<unsigned long long>(t.requests), static_cast<unsigned long long>(t.tokens_before),
                static_cast<unsigned long long>(t.tokens_after), static_cast<unsigned long long>(saved(t)),
                share(t) / 100.0, t.dollars_saved, static_cast<unsigned long long>(t.unpriced_tokens_saved));
}

std::string named_json(const std::vector<NamedSaving>& list) {
  std::string out = "[";
  for (const NamedSaving& n : list) {
    // A comma goes before every element but the first; the size exceeds 1 once anything follows
    // the bracket.
    if (out.size() > 1) out += ",";
    out += R"({"name":)" + json_string(n.name) +
           format(R"(,"requests":%llu,"tokens_saved":%llu})", static_cast<unsigned long long>(n.requests),
                  static_cast<unsigned long long>(n.tokens_saved));
  }
  return out + "]";
}

std::string printable(std::string_view text) {
  std::string out;
  // Cut to 60 bytes for the table. Control bytes and DEL become '?', and an empty name, such as an
  // unknown model, shows as "(unknown)".
  for (char c : text.substr(0, 60)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  return out.empty() ? "(unknown)" : out;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      out += format("\\u%04x", c);
      ++i;
    } else if (size_t n = quarnex_core::text::sequence_length(text.data() + i, text.data() + text.size()); n != 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\xef\xbf\xbd";
      ++i;
    }
  }
  return out + "\"";
}

SavingsSummary summarise(ProxyStore& store, int64_t now_ms) {
  SavingsSummary s;
  s.today = store.totals_since(local_midnight_ms(now_ms));
  // A rolling seven times 24 hours back from now, unlike "today", which starts at the calendar's
  // local midnight.
  s.week = store.totals_since(now_ms - 7 * MS_PER_DAY);
  // INT64_MIN as the lower bound selects every row, so this is the all-time window.
  s.all = store.totals_since(INT64_MIN);
  s.models = store.top_models(INT64_MIN, TOP);
  s.stages = store.top_stages(INT64_MIN, TOP);
  return s;
}

std::string summary_text(const SavingsSummary& s) {
  std::string out =
      format("%-12s %9s %14s %13s %7s %12s\n", "", "requests", "tokens before", "tokens saved", "share", "est. saved");
  const std::pair<const char*, const WindowTotals*> rows[] = {
      {"today", &s.today}, {"last 7 days", &s.week}, {"all", &s.all}};
  for (const auto& [name, t] : rows) {
    out += format("%-12s %9llu %14llu %13llu %6.1f%% %11s\n", name, static_cast<unsigned long long>(t->requests),
                  static_cast<unsigned long long>(t->tokens_before), static_cast<unsigned long long>(saved(*t)),
                  share(*t), format("$%.4f", t->dollars_saved).c_str());
  }
  // Only the all-time count decides whether the note appears, and it is the only count shown.
  if (s.all.unpriced_tokens_saved != 0) {
    out += format("(%llu tokens saved on models without a list price are not in the money estimate)\n",
                  static_cast<unsigned long long>(s.all.unpriced_tokens_saved));
  }
  const std::pair<const char*, const std::vector<NamedSaving>*> lists[] = {{"top models", &s.models},
                                                                           {"top stages", &s.stages}};
  for (const auto& [title, list] : lists) {
    out += std::string("\n") + title + ":\n";
    if (list->empty()) out += "  (none)\n";
    for (const NamedSaving& n : *list) {
      out += format("  %-28s %9llu requests %13llu tokens saved\n", printable(n.name).c_str(),
                    static_cast<unsigned long long>(n.requests), static_cast<unsigned long long>(n.tokens_saved));
    }
  }
  return out;
}

std::string summary_json(const SavingsSummary& s) {
  // Top-level keys differ from the text labels: "week" becomes "last_7_days". The fixed "prices"
  // entry states the unit behind the usd_saved values.
  return R"({"today":)" + window_json(s.today) + R"(,"last_7_days":)" + window_json(s.week) + R"(,"all":)" +
         window_json(s.all) + R"(,"top_models":)" + named_json(s.models) + R"(,"top_stages":)" + named_json(s.stages) +
         R"(,"prices":"list prices of input tokens, USD per million"})" + "\n";
}

}  // namespace quarnex_proxy

// Helpers for the provider tests: parsing a body into a request and printing it back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ir.h"
#include "json/parse.h"
#include "json/print.h"
#include "provider/provider.h"
#include "support/stage_harness.h"

namespace quarnex_core::provider::testing {

inline json::Value parse_or_fail(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error().full());
  return parsed.ok() ? std::move(parsed).value() : json::Value();
}

using quarnex_test::request_of;

inline std::string compact(const ir::Request& request) { return json::to_compact(request.body); }

inline std::string joined(const std::vector<std::string>& pointers) {
  std::string out;
  for (const std::string& p : pointers) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// One edit of a body through an adapter, and the compact body it must leave.
struct EditCase {
  std::string name;
  std::string body;
  std::function<void(const Provider&, ir::Request&)> edit;
  std::string want;
};

inline void run_edit_cases(quarnex_core::Provider kind, const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    ir::Request request = request_of(c.body, kind);
    c.edit(adapter_for(kind), request);
    EXPECT_EQ(compact(request), c.want) << c.name;
  }
}

}  // namespace quarnex_core::provider::testing

// The unit of work of one compression call: the request document and what travels
// with it. The driver owns it, lends it to one stage at a time and takes whole deep
// copies of it to undo a stage, so a stage may edit any field.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json/value.h"
#include "provider_kind.h"

namespace quarnex_core::ir {

struct Request {
  json::Value body;
  Provider provider = Provider::OpenAi;
  // Tool-output passthrough patterns given by the caller ("*" means all).
  std::vector<std::string> passthrough;
  // JSON Pointer of a tool output -> recall key for its full text.
  std::map<std::string, std::string> model_recovery;
};

}  // namespace quarnex_core::ir

// The request bodies of the needle benchmark: real text from this machine (Debian
// changelogs and NEWS files, man pages, the iso-codes tables, installed sources, and
// build logs and listings produced at run time) wrapped in the request shapes that
// carry them, each with a question and the exact strings an answer needs.
//
// Bodies are assembled when the benchmark runs, so nothing third-party is stored in
// the repository. A case whose material is missing on this machine is skipped and
// named on standard error. Single-threaded; the cases own their texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "provider_kind.h"

namespace quarnex_bench {

struct NeedleCase {
  std::string name;
  bool tool_output = false;  // the long text arrives as a tool result
  quarnex_core::Provider provider = quarnex_core::Provider::OpenAi;
  std::string body;                  // the request body, compact JSON
  std::vector<std::string> needles;  // strings the answer needs, each present in the body
};

// Every case whose material is present; the reasons for skipped cases go to stderr.
std::vector<NeedleCase> needle_cases();

}  // namespace quarnex_bench

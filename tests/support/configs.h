// Configurations for end-to-end tests that want one stage on its own.
#pragma once

#include "config/dense_config.h"

namespace quarnex_test {

// The file defaults with every stage that is on by default switched off (hygiene,
// serialize, dedup, output control), so a test turns on exactly what it checks.
inline quarnex_core::config::DenseConfig no_stages() {
  quarnex_core::config::DenseConfig c;
  c.hygiene = false;
  c.serialize = false;
  c.dedup = false;
  c.output_control = false;
  return c;
}

}  // namespace quarnex_test

// Texts for people: the presets with the fields each one sets, and where the
// configuration of a call without a preset comes from together with that configuration
// as TOML. The command-line tool prints them.
//
// `describe_presets` is pure; `describe_config` reads the environment and the
// configuration file (and may write the same warning line a call would).
#pragma once

#include <string>

namespace quarnex_core::config {

std::string describe_presets();
std::string describe_config();

}  // namespace quarnex_core::config

// Both texts are valid TOML (explanations are comments), so they can be pasted into a
// configuration file. Preset contents are derived by comparing each preset with the
// lossless configuration field by field, so they cannot drift from DenseConfig::preset.
#include "config/describe.h"

#include "config/config_file.h"
#include "config/dense_config.h"
#include "config/dense_config_toml.h"
#include "config/environment.h"
#include "config/resolve.h"

namespace quarnex_core::config {
namespace {

// The "key = value" lines of the fields where `config` differs from `base`.
std::string changed_fields(const DenseConfig& config, const DenseConfig& base) {
  // The values are compared as their TOML text, so a difference that prints the same is not
  // listed.
  std::string out;
  for (const DenseField& field : DENSE_CONFIG_FIELDS) {
    std::optional<std::string> value = dense_field_to_toml(config, field);
    // Two unset optionals both give nullopt and compare equal, so fields unset on both sides are
    // skipped.
    if (value == dense_field_to_toml(base, field)) continue;
    // An optional set in base but unset in config is printed as the "# key is not set" comment,
    // not as a key.
    out += value ? std::string(field.key) + " = " + *value + "\n" : "# " + std::string(field.key) + " is not set\n";
  }
  return out;
}

// Prefixes each line with "# ", so "a = 1\nb = 2\n" becomes "# a = 1\n# b = 2\n". A final newline
// adds no empty comment line, and empty text gives an empty result.
std::string comment_lines(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out += "# ";
    out += text.substr(start, end - start);
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string describe_presets() {
  const DenseConfig lossless = DenseConfig::lossless();
  const DenseConfig defaults;
  std::string out =
      "# Every preset starts from the lossless configuration and sets the fields listed\n"
      "# under its name. The lossless configuration is the field defaults with these\n"
      "# changes:\n";
  // For the current defaults this prints "# hygiene = false" and "# output_control = true". They
  // are commented out so pasting the text does not set them at top level.
  out += comment_lines(changed_fields(lossless, defaults));
  for (std::string_view name : PRESET_NAMES) {
    out += "\n[" + std::string(name) + "]\n";
    // The comparison is with lossless, not the defaults, so each section shows only what that
    // preset adds on top of its base.
    const std::string changes = changed_fields(*DenseConfig::preset(name), lossless);
    // "safe" and "lossless" change nothing and get this line instead of an empty section.
    out += changes.empty() ? "# the lossless configuration as it is\n" : changes;
  }
  return out;
}

std::string describe_config() {
  const ConfigLocation location = locate_config_file();
  std::string out;
  if (location.path) {
    const bool found = config_file_exists(*location.path);
    out += "# configuration file: " + display_path(*location.path) + " (from " + std::string(location.source) +
           (found ? ")\n" : "; not found)\n");
  } else {
    out +=
        "# configuration file: none (QUARNEX_CONFIG, XDG_CONFIG_HOME, HOME and USERPROFILE "
        "are unset)\n";
  }
  // Only reported here; resolve_dense_config_explained reads the variable again when it decides
  // the configuration.
  if (std::optional<std::string> preset = env_text("QUARNEX_PRESET"); preset && !preset->empty()) {
    out += "# QUARNEX_PRESET: " + *preset + " (takes precedence over the file)\n";
  }
  // This resolves the configuration the same way a call does, so a bad file or preset also writes
  // its warning here.
  const ResolvedDenseConfig resolved = resolve_dense_config_explained();
  out += comment_lines("calls without a preset use " + resolved.source);
  if (resolved.config.auto_) {
    out +=
        "# auto = true: each request gets the preset chosen for it (agent, code, rag or\n"
        "# aggressive), and the other fields below are not used.\n";
  }
  out += '\n';
  // Printed even when auto is on, so the file form stays complete and can be pasted in.
  out += dense_config_to_toml(resolved.config);
  return out;
}

}  // namespace quarnex_core::config

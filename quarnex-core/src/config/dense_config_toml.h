// DenseConfig in its TOML form: reading a table field by field, and printing a
// configuration as TOML with its keys in declaration order.
//
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include <toml++/toml.h>

#include "config/dense_config.h"
#include "config/dense_config_fields.h"
#include "error.h"

namespace quarnex_core::config {

// Reads `table` field by field: a key naming a field sets it, other keys are ignored,
// and absent fields keep their defaults. Booleans need TOML booleans, the unsigned
// fields integers in their range, the float fields finite numbers (integer or float)
// and the strings TOML strings. Any mismatch fails the whole read with the message
// "config does not match the schema" and the offending key as its cause.
Result<DenseConfig> read_dense_config(const toml::table& table);

// The value of one field as a TOML value ("true", "0.35", "\"terse\""), or nullopt for
// an optional field that is not set.
std::optional<std::string> dense_field_to_toml(const DenseConfig& config, const DenseField& field);

// Every field as a "key = value" line in declaration order; an optional field that is
// not set appears as the comment line "# key is not set". Reading the output back with
// read_dense_config gives `config` again.
std::string dense_config_to_toml(const DenseConfig& config);

// `text` as a TOML basic string, quotes included.
std::string toml_quoted(std::string_view text);

}  // namespace quarnex_core::config

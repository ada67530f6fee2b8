// Tool outputs the stage must leave exactly as they are: an output holding the
// in-band marker line, every output when a caller pattern is "*", and outputs of tool
// calls whose command carries the marker or matches one of the caller's shell-style
// patterns ("~/" in patterns and commands stands for $HOME).
//
// Pure apart from reading HOME at each use; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hash/keyed_hash.h"
#include "json/value.h"

namespace quarnex_core::stages::toolout::passthrough {

inline constexpr std::string_view MARKER = "quarnex_tool_output=passthrough";

using CommandMap = hash::StringMap<std::string>;

// Records the command of every tool call in the document under its call id.
void walk_commands(const json::Value& value, CommandMap& commands);

// The command of a tool call's arguments: a JSON text or an object with a string
// member "command".
std::optional<std::string> command_from_arguments(const json::Value* arguments);

// Whole-text shell-style match over bytes: "?" is any one byte, "*" any run of bytes.
bool glob_rec(std::string_view pattern, std::string_view text);

// Every "~/" replaced by $HOME + "/" when HOME is set, non-empty and valid UTF-8.
std::string expand_home(std::string_view text);

// Whether the tool output at `pointer` (holding `text`) must be left untouched.
bool is_passthrough(const json::Value& body, std::string_view pointer, std::string_view text,
                    const CommandMap& commands, const std::vector<std::string>& patterns);

}  // namespace quarnex_core::stages::toolout::passthrough

/*
 * Decides which tool outputs the stage leaves untouched. walk_commands scans the whole request
 * body and fills a CommandMap from call id to shell command. is_passthrough then finds the call id
 * that owns an output by climbing its JSON Pointer, looks up that id's command, and checks the
 * marker and the caller's patterns against the output text and the command. The map must be filled
 * before is_passthrough runs; otherwise only the checks on the text alone (the marker line and a
 * "*" pattern) can succeed.
 */
#include "stages/toolout/passthrough.h"

#include <cstdlib>
#include <vector>

#include "json/parse.h"
#include "json/pointer.h"
#include "text/ascii_case.h"
#include "text/utf8.h"

namespace quarnex_core::stages::toolout::passthrough {
namespace {

// Commands shorter than this cannot carry the marker among other words.
constexpr size_t MARKER_COMMAND_MIN = 30;

// Case-insensitive substring search. Comparing the lowered first byte with MARKER[0] skips most
// positions before the full comparison, which works because MARKER is all lower case.
bool contains_marker(std::string_view text) {
  if (text.size() < MARKER.size()) return false;
  for (size_t i = 0; i + MARKER.size() <= text.size(); ++i) {
    if (text::ascii_lower(text[i]) == MARKER[0] && text::ascii_iequals(text.substr(i, MARKER.size()), MARKER)) {
      return true;
    }
  }
  return false;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// Looping while start <= size also examines the empty piece after a final line feed, and treats
// empty text as one empty line. A line counts only if, once trimmed, it equals the marker in any
// letter case.
bool has_marker_line(std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (text::ascii_iequals(trim_ascii(text.substr(start, end - start)), MARKER)) return true;
    start = end + 1;
  }
  return false;
}

const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.get(key);
  return v != nullptr ? v->string_if() : nullptr;
}

// The tool-call id of the nearest enclosing object (the pointer itself first) that
// names one.
std::optional<std::string> tool_call_id(const json::Value& body, std::string_view pointer) {
  // A non-empty pointer must begin with '/', as JSON Pointer requires; otherwise no id is sought.
  if (!pointer.empty() && pointer.front() != '/') return std::nullopt;
  // The lengths of the pointer's prefixes: the root, then one more token each.
  std::vector<size_t> ends{0};
  json::PointerTokens reader(pointer);
  std::string token;
  while (reader.next(token)) ends.push_back(pointer.size() - reader.rest().size());
  // Walking from the longest prefix to the root makes the nearest enclosing object win; within one
  // object the keys are tried in the listed order.
  for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
    const json::Value* v = json::resolve(body, pointer.substr(0, *end));
    if (v == nullptr || !v->is_object()) continue;
    for (std::string_view key : {"tool_use_id", "tool_call_id", "call_id"}) {
      if (const std::string* id = string_member(*v, key)) return *id;
    }
  }
  return std::nullopt;
}

// Tries the pattern and the command as given, then with "~/" expanded on either side or both. A
// side that expansion leaves unchanged is not matched again.
bool glob_any_expansion(std::string_view pattern, std::string_view command) {
  if (glob_rec(pattern, command)) return true;
  const std::string pattern_home = expand_home(pattern);
  const std::string command_home = expand_home(command);
  const bool pattern_changed = pattern_home != pattern;
  const bool command_changed = command_home != command;
  return (pattern_changed && glob_rec(pattern_home, command)) || (command_changed && glob_rec(pattern, command_home)) ||
         (pattern_changed && command_changed && glob_rec(pattern_home, command_home));
}

}  // namespace

// A string is parsed as a JSON text first. A parse failure, a non-object result or a "command"
// that is not a string all give no command.
std::optional<std::string> command_from_arguments(const json::Value* arguments) {
  if (arguments == nullptr) return std::nullopt;
  if (arguments->is_string()) {
    Result<json::Value> parsed = json::parse(arguments->as_string());
    if (!parsed || !parsed->is_object()) return std::nullopt;
    if (const std::string* command = string_member(*parsed, "command")) return *command;
    return std::nullopt;
  }
  if (arguments->is_object()) {
    if (const std::string* command = string_member(*arguments, "command")) return *command;
  }
  return std::nullopt;
}

void walk_commands(const json::Value& value, CommandMap& commands) {
  if (value.is_array()) {
    for (const json::Value& element : value.as_array()) walk_commands(element, commands);
    return;
  }
  if (!value.is_object()) return;
  const std::string* type = string_member(value, "type");
  // Three layouts are recognised: "function_call" items with "call_id" (else "id") and
  // "arguments"; "tool_use" blocks with "id" and an "input" object; and any other object with a
  // string "id" and a "function" object holding "arguments". A later call with the same id
  // overwrites the earlier command.
  if (type != nullptr && *type == "function_call") {
    const std::string* id = string_member(value, "call_id");
    if (id == nullptr) id = string_member(value, "id");
    std::optional<std::string> command = command_from_arguments(value.get("arguments"));
    if (id != nullptr && command) commands[*id] = std::move(*command);
  } else if (type != nullptr && *type == "tool_use") {
    const std::string* id = string_member(value, "id");
    const json::Value* input = value.get("input");
    if (id != nullptr && input != nullptr && input->is_object()) {
      if (const std::string* command = string_member(*input, "command")) commands[*id] = *command;
    }
  } else if (const std::string* id = string_member(value, "id")) {
    const json::Value* function = value.get("function");
    const json::Value* arguments = function != nullptr && function->is_object() ? function->get("arguments") : nullptr;
    if (std::optional<std::string> command = command_from_arguments(arguments)) commands[*id] = std::move(*command);
  }
  // Recursion continues into every member even after a record, so calls nested inside a matched
  // object are found too.
  for (const auto& member : value.as_object()) walk_commands(member.value, commands);
}

// Iterative matching with one remembered star: the pattern after the latest star is
// retried one byte further on when it fails. This accepts exactly the texts the
// recursive shortest-first definition accepts (an earlier star never needs to give
// back bytes that a later star could absorb), in O(pattern × text) time at worst
// instead of exponential time on patterns with many stars.
bool glob_rec(std::string_view pattern, std::string_view text) {
  size_t p = 0;
  size_t t = 0;
  size_t star = std::string_view::npos;
  size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      // A trailing run of stars matches whatever text is left.
      if (p == pattern.size()) return true;
      star = p;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star;
      // Example: matching "a*b" against "axxb" tries 'b' at offsets 1 and 2, which fail, then at
      // 3, where it matches and ends with p at the end of the pattern.
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string expand_home(std::string_view text) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0' || !text::is_valid_utf8(home)) return std::string(text);
  const std::string replacement = std::string(home) + "/";
  std::string out;
  size_t start = 0;
  while (true) {
    // Every "~/" is replaced, not only a leading one: with HOME set to "/h", "cp ~/a ~/b" becomes
    // "cp /h/a /h/b". A bare "~" or "~user/" stays as it is.
    const size_t at = text.find("~/", start);
    if (at == std::string_view::npos) break;
    out.append(text, start, at - start);
    out += replacement;
    start = at + 2;
  }
  out.append(text, start, std::string_view::npos);
  return out;
}

bool is_passthrough(const json::Value& body, std::string_view pointer, std::string_view text,
                    const CommandMap& commands, const std::vector<std::string>& patterns) {
  const std::optional<std::string> id = tool_call_id(body, pointer);
  const std::string* command = nullptr;
  if (id) {
    if (const auto it = commands.find(*id); it != commands.end()) command = &it->second;
  }
  // The marker line and a "*" pattern settle the case from the output alone; the remaining checks
  // need the command recorded under the output's call id.
  if (has_marker_line(text)) return true;
  for (const std::string& pattern : patterns) {
    if (pattern == "*") return true;
  }
  if (command == nullptr) return false;
  if (command->size() > MARKER_COMMAND_MIN && contains_marker(*command)) return true;
  for (const std::string& pattern : patterns) {
    if (glob_any_expansion(pattern, *command)) return true;
  }
  return false;
}

}  // namespace quarnex_core::stages::toolout::passthrough

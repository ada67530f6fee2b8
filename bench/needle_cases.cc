// Each case reads its material, finds the passage the question is about by a fixed
// string, and takes its needles from the text itself (so a machine with another
// package version still yields a correct case, or a skip, never a wrong needle).
#include "needle_cases.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>

#include "json/print.h"
#include "json/value.h"

namespace quarnex_bench {
namespace {

namespace json = quarnex_core::json;
using quarnex_core::Provider;

// Caps only what command_output collects from a child's standard output: 8 << 20 bytes, that is 8
// MiB. file_text reads files whole with no cap.
constexpr size_t MAX_MATERIAL_BYTES = 8 << 20;

// ---- material ------------------------------------------------------------------

std::optional<std::string> command_output(const std::string& command) {
  // Runs the command through the shell and reads its standard output only. Each caller that wants
  // diagnostics adds its own 2>&1, or silences them with 2>/dev/null.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[1 << 16];
  // Reads in 64 KiB chunks until the output ends or the text reaches the cap. The size test runs
  // after each fread, so a chunk read once the cap is reached is dropped, and the result can pass
  // the cap by less than one buffer.
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0 && out.size() < MAX_MATERIAL_BYTES) out.append(buffer, n);
  ::pclose(pipe);
  // The exit status from pclose is not consulted, so the output of a failing command, such as a
  // unittest run with a failed test, still counts. Only a command that printed nothing yields
  // nullopt, which callers treat as absent material.
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> file_text(const std::string& path) {
  // Binary mode returns the bytes unchanged. An unopenable path gives nullopt, while an empty file
  // gives an empty string; add later skips that case because no needle can be found in it.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<std::string> gz_text(const std::string& path) {
  // An absent file is reported without starting a shell. An existing file that zcat cannot read
  // still ends as nullopt, because it prints nothing when its errors go to /dev/null.
  if (!std::filesystem::exists(path)) return std::nullopt;
  // The path is single-quoted for the shell and placed after --, so a path beginning with a dash
  // is not read as an option.
  return command_output("zcat -- '" + path + "' 2>/dev/null");
}

// The line of `text` that contains `needle`, without its line break.
std::optional<std::string> line_with(const std::string& text, std::string_view needle) {
  // Only the first occurrence of the needle counts.
  const size_t at = text.find(needle);
  if (at == std::string::npos) return std::nullopt;
  // The start is just past the nearest line break at or before the match, or 0 on the first line.
  // For example, in "a\nbcd\ne" with needle "c" at index 3, the break at 1 gives start 2.
  const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  const size_t end = text.find('\n', at);
  // With no break after the match, the line runs to the end of the text. In the example, the break
  // at 5 gives length 3 and the result "bcd".
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The version of the Debian changelog entry that holds `needle`: the text between the
// parentheses of the nearest header line ("pkg (version) dist; urgency=…") above it.
std::optional<std::string> debian_entry_version(const std::string& text, std::string_view needle) {
  size_t at = text.find(needle);
  if (at == std::string::npos) return std::nullopt;
  // Walks upward one line at a time, starting with the line that holds the needle itself, and
  // stops at the first header line.
  while (at > 0) {
    const size_t start = text.rfind('\n', at - 1);
    const size_t line_start = start == std::string::npos ? 0 : start + 1;
    const std::string_view line(text.data() + line_start, text.find('\n', line_start) - line_start);
    // Changelog entry lines and the " -- " trailer are indented, so a header is a non-empty line
    // that starts in column one and contains urgency=.
    if (!line.empty() && line[0] != ' ' && line.find("urgency=") != std::string_view::npos) {
      // For a header "pkg (X) dist; urgency=low", the parentheses sit at positions 4 and 6, so the
      // result is the one character "X".
      const size_t open = line.find('(');
      const size_t close = line.find(')');
      // A header without a well-formed pair of parentheses ends the search with nullopt rather
      // than looking further up.
      if (open == std::string_view::npos || close <= open) return std::nullopt;
      return std::string(line.substr(open + 1, close - open - 1));
    }
    // On the first line there is nothing above, so the search ends without a header.
    if (start == std::string::npos) break;
    // Moving to the break itself makes the next rfind, which starts one before it, find the break
    // that opens the line above.
    at = start;
  }
  return std::nullopt;
}

// ---- request shapes ------------------------------------------------------------

json::Value object(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object o;
  // Members are set in the order given, and each value is copied out of the initializer list.
  for (const auto& [key, value] : members) o.set(key, value);
  return json::Value(std::move(o));
}

// The items may be string literals, as in array({"command"}), each converted to json::Value.
json::Value array(std::initializer_list<json::Value> items) { return json::Value(json::Array(items)); }

// Tool list for Chat Completions. The function sits under a "function" member, and its schema
// marks command as required.
json::Value run_tool_openai() {
  return array({object(
      {{"type", "function"},
       {"function", object({{"name", "run"},
                            {"description", "Run a shell command and return its output."},
                            {"parameters", object({{"type", "object"},
                                                   {"properties", object({{"command", object({{"type", "string"}})}})},
                                                   {"required", array({"command"})}})}})}})});
}

// The same tool in the flat shape that responses_tool sends: name and parameters sit directly on
// the tool, and there is no required list.
json::Value run_tool_flat() {
  return array(
      {object({{"type", "function"},
               {"name", "run"},
               {"description", "Run a shell command and return its output."},
               {"parameters",
                object({{"type", "object"}, {"properties", object({{"command", object({{"type", "string"}})}})}})}})});
}

// The same tool for anthropic_tool, whose schema sits under input_schema.
json::Value run_tool_anthropic() {
  return array(
      {object({{"name", "run"},
               {"description", "Run a shell command and return its output."},
               {"input_schema",
                object({{"type", "object"}, {"properties", object({{"command", object({{"type", "string"}})}})}})}})});
}

// Sent as the system text of every body built here, in whichever field each shape uses.
const char* const SYSTEM = "You are a careful assistant. Answer from the material in the conversation.";

// A document pasted by the user, acknowledged, then the question (Chat Completions).
std::string openai_document(const std::string& intro, const std::string& doc, const std::string& question) {
  // The intro and the document share one user message, separated by a blank line. A canned
  // assistant reply follows, then the question.
  return json::to_compact(object(
      {{"model", "gpt-4o"},
       {"messages", array({object({{"role", "system"}, {"content", SYSTEM}}),
                           object({{"role", "user"}, {"content", intro + "\n\n" + doc}}),
                           object({{"role", "assistant"}, {"content", "I have read it. What would you like to know?"}}),
                           object({{"role", "user"}, {"content", question}})})}}));
}

std::string anthropic_document(const std::string& intro, const std::string& doc, const std::string& question) {
  // Here the intro and the document stay separate text blocks of the first user message, and
  // max_tokens is set to 1024.
  return json::to_compact(
      object({{"model", "claude-sonnet-4-5"},
              {"max_tokens", json::Value::number(uint64_t{1024})},
              {"system", SYSTEM},
              {"messages", array({object({{"role", "user"},
                                          {"content", array({object({{"type", "text"}, {"text", intro}}),
                                                             object({{"type", "text"}, {"text", doc}})})}}),
                                  object({{"role", "assistant"}, {"content", "I have read it."}}),
                                  object({{"role", "user"}, {"content", question}})})}}));
}

std::string google_document(const std::string& intro, const std::string& doc, const std::string& question) {
  // The system text goes in systemInstruction and the reply turn has role model. This body names
  // no model.
  return json::to_compact(object(
      {{"systemInstruction", object({{"parts", array({object({{"text", SYSTEM}})})}})},
       {"contents", array({object({{"role", "user"}, {"parts", array({object({{"text", intro + "\n\n" + doc}})})}}),
                           object({{"role", "model"}, {"parts", array({object({{"text", "I have read it."}})})}}),
                           object({{"role", "user"}, {"parts", array({object({{"text", question}})})}})})}}));
}

std::string responses_document(const std::string& intro, const std::string& doc, const std::string& question) {
  // The system text goes in instructions and the turns go in input.
  return json::to_compact(object({{"model", "gpt-4.1"},
                                  {"instructions", SYSTEM},
                                  {"input", array({object({{"role", "user"}, {"content", intro + "\n\n" + doc}}),
                                                   object({{"role", "assistant"}, {"content", "I have read it."}}),
                                                   object({{"role", "user"}, {"content", question}})})}}));
}

// An agent turn: the question, one tool call and its output (Chat Completions).
std::string openai_tool(const std::string& question, const std::string& command, const std::string& output) {
  // The command is encoded as a JSON object and then carried as a string in the arguments field,
  // so the body holds JSON nested inside a JSON string.
  const std::string arguments = json::to_compact(object({{"command", command}}));
  // The order is: system, question, an assistant message with null content and one tool call, then
  // the tool message. The id call_1 ties the tool message to that call.
  return json::to_compact(object(
      {{"model", "gpt-4o"},
       {"tools", run_tool_openai()},
       {"messages",
        array({object({{"role", "system"}, {"content", SYSTEM}}), object({{"role", "user"}, {"content", question}}),
               object({{"role", "assistant"},
                       {"content", nullptr},
                       {"tool_calls",
                        array({object({{"id", "call_1"},
                                       {"type", "function"},
                                       {"function", object({{"name", "run"}, {"arguments", arguments}})}})})}}),
               object({{"role", "tool"}, {"tool_call_id", "call_1"}, {"content", output}})})}}));
}

std::string anthropic_tool(const std::string& question, const std::string& command, const std::string& output) {
  // Here the call is a tool_use block whose input is an object. The output returns in the next
  // user message as a tool_result carrying the matching toolu_1 id.
  return json::to_compact(
      object({{"model", "claude-sonnet-4-5"},
              {"max_tokens", json::Value::number(uint64_t{1024})},
              {"system", SYSTEM},
              {"tools", run_tool_anthropic()},
              {"messages", array({object({{"role", "user"}, {"content", question}}),
                                  object({{"role", "assistant"},
                                          {"content", array({object({{"type", "tool_use"},
                                                                     {"id", "toolu_1"},
                                                                     {"name", "run"},
                                                                     {"input", object({{"command", command}})}})})}}),
                                  object({{"role", "user"},
                                          {"content", array({object({{"type", "tool_result"},
                                                                     {"tool_use_id", "toolu_1"},
                                                                     {"content", output}})})}})})}}));
}

std::string google_tool(const std::string& question, const std::string& command, const std::string& output) {
  // The declared function has no parameters schema. The call and its response are matched by the
  // name run, and the output sits under response.output.
  return json::to_compact(object(
      {{"systemInstruction", object({{"parts", array({object({{"text", SYSTEM}})})}})},
       {"tools", array({object({{"functionDeclarations",
                                 array({object({{"name", "run"}, {"description", "Run a shell command."}})})}})})},
       {"contents",
        array({object({{"role", "user"}, {"parts", array({object({{"text", question}})})}}),
               object({{"role", "model"},
                       {"parts",
                        array({object({{"functionCall",
                                        object({{"name", "run"}, {"args", object({{"command", command}})}})}})})}}),
               object({{"role", "user"},
                       {"parts", array({object({{"functionResponse",
                                                 object({{"name", "run"},
                                                         {"response", object({{"output", output}})}})}})})}})})}}));
}

std::string responses_tool(const std::string& question, const std::string& command, const std::string& output) {
  // As in openai_tool, the arguments are a JSON string. The call and its output are separate input
  // items joined by call_id.
  const std::string arguments = json::to_compact(object({{"command", command}}));
  return json::to_compact(object(
      {{"model", "gpt-4.1"},
       {"instructions", SYSTEM},
       {"tools", run_tool_flat()},
       {"input",
        array({object({{"role", "user"}, {"content", question}}),
               object({{"type", "function_call"}, {"call_id", "call_1"}, {"name", "run"}, {"arguments", arguments}}),
               object({{"type", "function_call_output"}, {"call_id", "call_1"}, {"output", output}})})}}));
}

// A longer agent session (Chat Completions): the question, then one tool call per
// output, each answered by a tool message.
std::string openai_session(const std::string& question, const std::vector<std::pair<std::string, std::string>>& runs) {
  // Each run adds two messages after the system message and the question, so n runs give 2 + 2n
  // messages.
  json::Array messages{object({{"role", "system"}, {"content", SYSTEM}}),
                       object({{"role", "user"}, {"content", question}})};
  for (size_t i = 0; i < runs.size(); ++i) {
    // Ids count from 1, so the second run gets call_2 on both its call and its tool message.
    const std::string id = "call_" + std::to_string(i + 1);
    const std::string arguments = json::to_compact(object({{"command", runs[i].first}}));
    messages.push_back(
        object({{"role", "assistant"},
                {"content", nullptr},
                {"tool_calls", array({object({{"id", id},
                                              {"type", "function"},
                                              {"function", object({{"name", "run"}, {"arguments", arguments}})}})})}}));
    messages.push_back(object({{"role", "tool"}, {"tool_call_id", id}, {"content", runs[i].second}}));
  }
  return json::to_compact(
      object({{"model", "gpt-4o"}, {"tools", run_tool_openai()}, {"messages", json::Value(std::move(messages))}}));
}

// ---- produced logs -------------------------------------------------------------

// A build of many small translation units with the real compiler: progress lines,
// two warnings and one error, as a build tool prints them.
std::optional<std::string> build_log() {
  // The directory name carries the process id, so two runs at once on one machine do not share
  // files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("needle-build-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Unit 17 adds an unused local, which -Wall warns about, and unit 41 calls an undeclared
  // function, which is a compile error. Every other unit compiles cleanly.
  constexpr int UNITS = 60;
  std::string script;
  for (int i = 0; i < UNITS; ++i) {
    const std::string name = "widget_" + std::to_string(i) + ".cc";
    // Each file is closed at the end of its iteration, before the script that compiles it runs.
    std::ofstream out(dir / name);
    out << "#include <vector>\nint widget_" << i << "(int n) {\n";
    if (i == 17) out << "  int scratch = 0;\n";
    if (i == 41) out << "  return frobnicate_widget(n);\n";
    out << "  std::vector<int> v(n);\n  return static_cast<int>(v.size());\n}\n";
    // Each unit prints a progress line such as "[42/60] Building CXX object src/widget_41.cc.o"
    // before its compile. The commands are joined by ";" so the failing unit does not stop later
    // ones, and 2>&1 brings the diagnostics into the captured output.
    script += "echo '[" + std::to_string(i + 1) + "/" + std::to_string(UNITS) + "] Building CXX object src/" + name +
              ".o'; c++ -std=c++17 -Wall -fsyntax-only src/" + name + " 2>&1; ";
  }
  // A link named src inside the directory points back to the directory. The script's src/ paths
  // therefore find the files, and the diagnostics name them with the src/ prefix.
  std::filesystem::create_directory_symlink(dir, dir / "src");
  // The closing stop line is printed after all units, whatever their results.
  std::optional<std::string> log =
      command_output("cd '" + dir.string() + "' && { " + script + "echo 'ninja: build stopped: subcommand failed.'; }");
  // The directory is removed after the run whether or not the run printed anything.
  std::filesystem::remove_all(dir);
  return log;
}

// A unittest run of 80 tests, one of which fails with an assertion message.
std::optional<std::string> test_log() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("needle-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir / "test_money.py");
    out << "import unittest\n\nclass MoneyTest(unittest.TestCase):\n";
    for (int i = 0; i < 80; ++i) {
      out << "    def test_rounding_" << i << "(self):\n";
      // Test 42 compares round(2.675, 2) with 2.68. The double nearest 2.675 lies just below it,
      // so Python gives 2.67, and this is the one test that fails, with the given message.
      if (i == 42) {
        out << "        self.assertEqual(round(2.675, 2), 2.68, 'half-cent rounding of invoice 42')\n";
      } else {
        // Python rounds halves to even, so round(i.5) is i for even i and i + 1 for odd i:
        // round(4.5) is 4 and round(3.5) is 4. These 79 tests pass.
        out << "        self.assertEqual(round(" << i << ".5), " << (i % 2 == 0 ? i : i + 1) << ")\n";
      }
    }
  }
  // -v prints one line per test, and 2>&1 is needed because unittest writes its report to standard
  // error.
  std::optional<std::string> log =
      command_output("cd '" + dir.string() + "' && python3 -m unittest -v test_money 2>&1");
  std::filesystem::remove_all(dir);
  return log;
}

// ---- cases ---------------------------------------------------------------------

struct Builder {
  // Holds cases in the order they were added. A case appears here only if every one of its needles
  // passed the check in add.
  std::vector<NeedleCase> cases;

  void skip(const std::string& name, const std::string& why) {
    // Skips are reported but not stored, so the returned vector says nothing about them.
    std::fprintf(stderr, "needle: skipped %s: %s\n", name.c_str(), why.c_str());
  }

  // Adds the case when every needle occurs in its body's material.
  void add(std::string name, bool tool_output, Provider provider, std::string body, const std::string& material,
           std::vector<std::optional<std::string>> needles) {
    NeedleCase c{std::move(name), tool_output, provider, std::move(body), {}};
    for (std::optional<std::string>& needle : needles) {
      // A needle is rejected when its lookup failed (nullopt), when it is empty (an empty string
      // would match any material), or when the material lacks it. One rejected needle drops the
      // whole case.
      if (!needle || needle->empty() || material.find(*needle) == std::string::npos) {
        skip(c.name, "a needle is not in the material");
        return;
      }
      // Needles are checked against the raw material, not against the JSON body, where quotes,
      // backslashes and line breaks in the same text are escaped.
      c.needles.push_back(std::move(*needle));
    }
    cases.push_back(std::move(c));
  }
};

void document_cases(Builder& b) {
  // The literal needles must occur in the installed NEWS text word for word. If the installed file
  // words them differently, add skips the case rather than keeping a wrong needle.
  if (auto news = gz_text("/usr/share/doc/coreutils/NEWS.gz")) {
    b.add("coreutils NEWS (chat)", false, Provider::OpenAi,
          openai_document("Here are the GNU coreutils release notes.", *news,
                          "What did the fix for 'id xyz' change about how id determines groups, and in which "
                          "coreutils version was that bug introduced?"),
          *news, {"'id xyz' now uses the name 'xyz' to determine groups", "[bug introduced in coreutils-8.22]"});
  } else {
    b.skip("coreutils NEWS", "no /usr/share/doc/coreutils/NEWS.gz");
  }

  if (auto news = gz_text("/usr/share/doc/libgnutls30/NEWS.gz")) {
    b.add("gnutls NEWS (anthropic)", false, Provider::Anthropic,
          anthropic_document("GnuTLS NEWS file:", *news,
                             "Which GnuTLS version fixed the Bleichenbacher oracle in the TLS RSA key exchange "
                             "(CVE-2023-0361)?"),
          *news, {"CVE-2023-0361", "Version 3.7.9"});
  } else {
    b.skip("gnutls NEWS", "no /usr/share/doc/libgnutls30/NEWS.gz");
  }

  if (auto log = gz_text("/usr/share/doc/curl/changelog.Debian.gz")) {
    // The second needle is taken from the changelog itself: the version in the header of the entry
    // that mentions the CVE. It is nullopt, and the case is skipped, when no header is found.
    b.add("curl changelog (google)", false, Provider::Google,
          google_document("This is the Debian changelog of curl.", *log,
                          "Which Debian curl package version imported the patch for CVE-2025-0167?"),
          *log, {"CVE-2025-0167", debian_entry_version(*log, "CVE-2025-0167")});
  } else {
    b.skip("curl changelog", "no /usr/share/doc/curl/changelog.Debian.gz");
  }

  if (auto log = gz_text("/usr/share/doc/git/changelog.Debian.gz")) {
    // As with curl, the version needle is read from the entry above the CVE's mention.
    b.add("git changelog (anthropic)", false, Provider::Anthropic,
          anthropic_document("Debian changelog of git:", *log,
                             "In which Debian git release was the user prompt of credential sanitized "
                             "(CVE-2024-50349)?"),
          *log, {"CVE-2024-50349", debian_entry_version(*log, "CVE-2024-50349")});
  } else {
    b.skip("git changelog", "no /usr/share/doc/git/changelog.Debian.gz");
  }

  // -P cat turns off the pager, and a set MANWIDTH makes the line wrapping, and so whether a
  // needle is split across lines, independent of the terminal.
  if (auto man = command_output("MANWIDTH=80 man -P cat tar 2>/dev/null")) {
    // Tagged Provider::OpenAi but sent in the instructions/input shape of responses_document.
    b.add("tar man page (responses)", false, Provider::OpenAi,
          responses_document("The tar manual page:", *man,
                             "Which tar option excludes files matching patterns listed in a file?"),
          *man, {"--exclude-from=FILE", "Exclude files matching patterns listed in FILE."});
  } else {
    b.skip("tar man page", "man -P cat tar printed nothing");
  }

  // The file is wrapped in a python code fence in the body, but the needles are checked in the
  // unwrapped source.
  if (auto source = file_text("/usr/lib/python3.11/textwrap.py")) {
    b.add("textwrap.py source (chat)", false, Provider::OpenAi,
          openai_document("Here is textwrap.py:", "```python\n" + *source + "```",
                          "In textwrap.py, what error is raised when the placeholder is too large for the maximum "
                          "width?"),
          *source, {"placeholder too large for max width", "raise ValueError"});
  } else {
    b.skip("textwrap.py", "no /usr/lib/python3.11/textwrap.py");
  }

  if (auto table = file_text("/usr/share/iso-codes/json/iso_639-3.json")) {
    // The single needle is the language name itself; the answer's code is not among the needles.
    b.add("iso 639-3 JSON pasted (chat)", false, Provider::OpenAi,
          openai_document("The ISO 639-3 table:", *table, "What is the ISO 639-3 code of the Ladino language?"), *table,
          {"Ladino"});
  } else {
    b.skip("iso 639-3 pasted", "iso-codes is not installed");
  }
}

void tool_cases(Builder& b) {
  const std::string iso = "/usr/share/iso-codes/json/";
  // Each table makes its own case. Only an absent iso_4217.json is reported; the three earlier
  // tables are left out silently when absent.
  if (auto table = file_text(iso + "iso_3166-1.json")) {
    b.add("iso 3166-1 (anthropic tool)", true, Provider::Anthropic,
          anthropic_tool("What is the numeric code and official name of Bhutan?", "cat " + iso + "iso_3166-1.json",
                         *table),
          *table, {"Kingdom of Bhutan", "064"});
  }
  if (auto table = file_text(iso + "iso_639-3.json")) {
    b.add("iso 639-3 (responses tool)", true, Provider::OpenAi,
          responses_tool("What is the ISO 639-3 code of the Ainu language spoken in Japan?",
                         "cat " + iso + "iso_639-3.json", *table),
          *table, {"Ainu (Japan)"});
  }
  if (auto table = file_text(iso + "iso_3166-2.json")) {
    b.add("iso 3166-2 (google tool)", true, Provider::Google,
          google_tool("What is the ISO 3166-2 subdivision code of Bayern?", "cat " + iso + "iso_3166-2.json", *table),
          *table, {"DE-BY", "Bayern"});
  }
  if (auto table = file_text(iso + "iso_4217.json")) {
    b.add("iso 4217 (chat tool)", true, Provider::OpenAi,
          openai_tool("What are the alphabetic and numeric ISO 4217 codes of the Ngultrum?",
                      "cat " + iso + "iso_4217.json", *table),
          *table, {"Ngultrum", "BTN"});
  } else {
    b.skip("iso tables", "iso-codes is not installed");
  }

  // The expected version comes from dpkg-query. If the package is not installed it prints nothing,
  // so the needle is nullopt and the case is skipped.
  if (auto listing = command_output("dpkg -l 2>/dev/null")) {
    b.add("dpkg -l (chat tool)", true, Provider::OpenAi,
          openai_tool("Which version of libsqlite3-0 is installed?", "dpkg -l", *listing), *listing,
          {command_output("dpkg-query -W -f='${Version}' libsqlite3-0 2>/dev/null")});
  } else {
    b.skip("dpkg -l", "dpkg printed nothing");
  }

  const std::string grep = "grep -rn '^class ' /usr/lib/python3.11/email/";
  // sort makes the order of grep's hits, which follows directory traversal, the same on every run.
  // The command shown to the model omits both the sort and the redirect.
  if (auto hits = command_output(grep + " 2>/dev/null | sort")) {
    std::optional<std::string> line = line_with(*hits, "class HeaderParser");
    // "class HeaderParser" is 18 characters long, so the needle keeps grep's "path:line:" prefix
    // up to the class name and drops whatever follows it on the line.
    if (line) line = line->substr(0, line->find("class HeaderParser") + 18);
    b.add("grep classes (anthropic tool)", true, Provider::Anthropic,
          anthropic_tool("In which file and on which line is the class HeaderParser defined?", grep, *hits), *hits,
          {line});
  } else {
    b.skip("grep classes", "no python3.11 email package");
  }

  // build_log writes and compiles all 60 units on each call, and it is called again for the
  // session case below.
  if (auto log = build_log()) {
    std::optional<std::string> error = line_with(*log, "frobnicate_widget");
    // The needle starts at "error:", dropping the location before it. If no line holds the name,
    // add skips the case; if the line lacks "error:", the whole line is the needle.
    if (error && error->find("error:") != std::string::npos) error = error->substr(error->find("error:"));
    b.add("build log (chat tool)", true, Provider::OpenAi, openai_tool("Why did the build fail?", "ninja", *log), *log,
          {error, "widget_41.cc"});
  } else {
    b.skip("build log", "the compiler printed nothing");
  }

  if (auto log = test_log()) {
    // Both needles come from the generated test file: the failing test's name and its assertion
    // message.
    b.add("unittest log (google tool)", true, Provider::Google,
          google_tool("Which test failed, and with what message?", "python3 -m unittest -v test_money", *log), *log,
          {"test_rounding_42", "half-cent rounding of invoice 42"});
  } else {
    b.skip("unittest log", "python3 printed nothing");
  }
  // This case needs a second build, the dpkg listing and the coreutils NEWS. When the listing or
  // the NEWS text is absent, it is dropped with no message on stderr.
  if (auto log = build_log()) {
    auto listing = command_output("dpkg -l 2>/dev/null");
    auto news = gz_text("/usr/share/doc/coreutils/NEWS.gz");
    std::optional<std::string> error = line_with(*log, "frobnicate_widget");
    if (error && error->find("error:") != std::string::npos) error = error->substr(error->find("error:"));
    if (listing && news) {
      // The three runs appear as call_1 to call_3 in the order dpkg, zcat, ninja. Needles are
      // checked against the log and the listing joined together; the NEWS output is carried in the
      // body, but no needle comes from it.
      b.add("agent session (chat tools)", true, Provider::OpenAi,
            openai_session("The build broke after the upgrade. Which compiler error stops it, and which "
                           "libsqlite3-0 version is installed?",
                           {{"dpkg -l", *listing}, {"zcat /usr/share/doc/coreutils/NEWS.gz", *news}, {"ninja", *log}}),
            *log + *listing,
            {error, "widget_41.cc", command_output("dpkg-query -W -f='${Version}' libsqlite3-0 2>/dev/null")});
    }
  }
}

}  // namespace

std::vector<NeedleCase> needle_cases() {
  Builder b;
  // Document cases come before tool cases in the result, each group in the order written above.
  document_cases(b);
  tool_cases(b);
  return std::move(b.cases);
}

}  // namespace quarnex_bench

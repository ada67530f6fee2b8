// The tool-definition stage over the API shapes: which tools selection keeps, when it
// runs at all, and that minification and trimming run on every turn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ir.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/tool_definitions/stage.h"
#include "text/stopwords.h"

namespace quarnex_core::stages::tool_definitions {
namespace {

// Tests the tool-definition stage directly on ir::Request values, without the rest of the
// pipeline. request_for renders one list of turns and Tool records in any of four API shapes.
// run_stage builds the stage with make_tool_stage and applies it with the provider's adapter, and
// tool_names reads the surviving tools back through that adapter's tool_descriptors. Hand-written
// bodies cover layouts the builder cannot produce, and the last tests call content_words and
// bm25f_scores directly. Judging by use, ToolSettings takes the description limit, then the
// select, trim and minify switches.
struct Tool {
  std::string name;
  std::string description;
  std::vector<std::string> properties;
};

// Roles are written as in chat. request_for maps assistant to model for Google and lifts system
// out of the turn list for Google and Anthropic.
struct Turn {
  std::string role;  // "system", "user" or "assistant"
  std::string text;
};

// The bodies selection must treat alike, one per way of writing tools and turns.
enum class Shape { ChatCompletions, Responses, Anthropic, Google };
// Every enumerator appears once, so a loop over this array covers each shape.
constexpr Shape ALL_SHAPES[] = {Shape::ChatCompletions, Shape::Responses, Shape::Anthropic, Shape::Google};

// Labels used only in failure messages; the final return is reached only for a value outside the
// enum.
const char* shape_name(Shape s) {
  switch (s) {
    case Shape::ChatCompletions:
      return "chat";
    case Shape::Responses:
      return "responses";
    case Shape::Anthropic:
      return "anthropic";
    case Shape::Google:
      return "google";
  }
  return "";
}

// Chat Completions and Responses both map to OpenAi. The adapter can therefore tell them apart
// only by the body: messages or input, and a nested function or a flat tool.
Provider provider_of(Shape s) {
  switch (s) {
    case Shape::ChatCompletions:
    case Shape::Responses:
      return Provider::OpenAi;
    case Shape::Anthropic:
      return Provider::Anthropic;
    case Shape::Google:
      return Provider::Google;
  }
  return Provider::OpenAi;
}

// Every property becomes a string-typed entry. An empty list still yields an empty properties
// object, which the name-mention cases use for tools that have no properties.
json::Value schema_of(const Tool& tool) {
  json::Object properties;
  for (const std::string& p : tool.properties) {
    json::Object type;
    type.set("type", "string");
    properties.set(p, json::Value(std::move(type)));
  }
  json::Object schema;
  schema.set("type", "object");
  schema.set("properties", json::Value(std::move(properties)));
  return json::Value(std::move(schema));
}

// schema_key is input_schema for Anthropic and parameters for the other shapes. The description is
// set even when it is empty.
json::Value declaration_of(const Tool& tool, std::string_view schema_key) {
  json::Object d;
  d.set("name", tool.name);
  d.set("description", tool.description);
  d.set(std::string(schema_key), schema_of(tool));
  return json::Value(std::move(d));
}

// Each system turn overwrites the local system string, so for Google and Anthropic only the last
// one survives, while chat and Responses keep system turns as ordinary messages. Tool layouts
// differ per shape: a function wrapper for chat, a flat declaration with type added for Responses,
// bare declarations for Anthropic, and one functionDeclarations entry for Google.
ir::Request request_for(Shape shape, const std::vector<Turn>& turns, const std::vector<Tool>& tools) {
  json::Object body;
  json::Array list;
  json::Array tool_list;
  std::string system;
  for (const Turn& t : turns) {
    json::Object turn;
    if (shape == Shape::Google) {
      if (t.role == "system") {
        system = t.text;
        continue;
      }
      // Google has no assistant role, and every other turn left at this point is sent as user.
      turn.set("role", t.role == "assistant" ? "model" : "user");
      json::Object part;
      part.set("text", t.text);
      turn.set("parts", json::Value(json::Array{json::Value(std::move(part))}));
    } else if (shape == Shape::Anthropic && t.role == "system") {
      system = t.text;
      continue;
    } else {
      turn.set("role", t.role);
      turn.set("content", t.text);
    }
    list.push_back(json::Value(std::move(turn)));
  }
  switch (shape) {
    case Shape::ChatCompletions:
      for (const Tool& t : tools) {
        json::Object tool;
        tool.set("type", "function");
        tool.set("function", declaration_of(t, "parameters"));
        tool_list.push_back(json::Value(std::move(tool)));
      }
      body.set("messages", json::Value(std::move(list)));
      break;
    case Shape::Responses:
      for (const Tool& t : tools) {
        json::Value tool = declaration_of(t, "parameters");
        tool.as_object().set("type", "function");
        tool_list.push_back(std::move(tool));
      }
      body.set("input", json::Value(std::move(list)));
      break;
    case Shape::Anthropic:
      // The system key is left out when no system turn was given.
      if (!system.empty()) body.set("system", system);
      for (const Tool& t : tools) tool_list.push_back(declaration_of(t, "input_schema"));
      body.set("messages", json::Value(std::move(list)));
      break;
    case Shape::Google: {
      if (!system.empty()) {
        json::Object part;
        part.set("text", system);
        json::Object instruction;
        instruction.set("parts", json::Value(json::Array{json::Value(std::move(part))}));
        body.set("systemInstruction", json::Value(std::move(instruction)));
      }
      // Google gets a single tools element holding every declaration.
      json::Array declarations;
      for (const Tool& t : tools) declarations.push_back(declaration_of(t, "parameters"));
      json::Object entry;
      entry.set("functionDeclarations", json::Value(std::move(declarations)));
      tool_list.push_back(json::Value(std::move(entry)));
      body.set("contents", json::Value(std::move(list)));
      break;
    }
  }
  body.set("tools", json::Value(std::move(tool_list)));
  ir::Request request;
  request.body = json::Value(std::move(body));
  request.provider = provider_of(shape);
  return request;
}

std::vector<std::string> tool_names(const ir::Request& request) {
  std::vector<std::string> names;
  // Names come in the adapter's descriptor order. Built-in tools without a name appear as empty
  // strings, as the built-in cases expect.
  for (const provider::ToolDescriptor& d : provider::adapter_for(request.provider).tool_descriptors(request)) {
    names.push_back(d.name);
  }
  return names;
}

void run_stage(ToolSettings settings, ir::Request& request) {
  const std::unique_ptr<gate::Transform> stage = make_tool_stage(settings);
  // The ASSERT returns only from run_stage, so a failed apply marks the test failed but the caller
  // still goes on to check the request.
  ASSERT_TRUE(stage->apply(request, provider::adapter_for(request.provider)).ok());
}

// A 300-character limit with only selection on, so the set of tools is the only thing that can
// change.
constexpr ToolSettings SELECT_ONLY{300, true, false, false};

// Each tool has its own words in name, description or properties, so a question can point at
// exactly one of them.
const std::vector<Tool> FIVE_TOOLS = {
    {"get_weather", "Current conditions for a city.", {"city"}},
    {"send_email", "Deliver a message to a recipient.", {"recipient", "subject"}},
    {"run_sql", "Execute a database query.", {"statement"}},
    {"resize_image", "Scale a picture.", {"width", "height"}},
    {"search_docs", "Full text lookup in the handbook.", {"terms"}},
};

TEST(ToolSelection, KeepsToolsTheConversationGivesAReasonFor) {
  struct Case {
    const char* name;
    std::vector<Turn> turns;
    std::vector<Tool> tools;
    std::vector<std::string> want;
  };
  // Each case lists the expected names in their original order. The name-mention cases show that a
  // tool name counts only as a whole, case-sensitive token bounded by punctuation or spaces;
  // underscores and non-ASCII letters count as part of a word. Every tool stays when nothing
  // scores or is named, when the conversation has no content words, when there is a single tool,
  // or on a later turn.
  const std::vector<Case> cases = {
      {"one tool shares a word", {{"user", "What is the weather like in Paris?"}}, FIVE_TOOLS, {"get_weather"}},
      {"the description counts", {{"user", "Please execute this against the database"}}, FIVE_TOOLS, {"run_sql"}},
      {"property names count through their parts",
       {{"user", "Which path holds the config?"}},
       {{"open", "Open something.", {"file_path"}}, {"close", "Close something.", {"handle"}}},
       {"open"}},
      {"the system text is part of the conversation",
       {{"system", "You answer questions about email."}, {"user", "Go ahead."}},
       FIVE_TOOLS,
       {"send_email"}},
      {"a verbatim name protects a tool whose words score nothing",
       {{"user", "weather first, then q please"}},
       {{"q", "zzz", {}}, {"get_weather", "Current conditions.", {}}},
       {"q", "get_weather"}},
      {"a name inside a longer word is not a mention",
       {{"user", "weather for the qq team"}},
       {{"q", "zzz", {}}, {"get_weather", "Current conditions.", {}}},
       {"get_weather"}},
      {"an underscore next to the name joins it",
       {{"user", "weather x_q"}},
       {{"q", "zzz", {}}, {"get_weather", "Current conditions.", {}}},
       {"get_weather"}},
      {"a non-ASCII letter next to the name joins it",
       {{"user", "weather \u00e9q"}},
       {{"q", "zzz", {}}, {"get_weather", "Current conditions.", {}}},
       {"get_weather"}},
      {"punctuation around the name separates it",
       {{"user", "weather (q)"}},
       {{"q", "zzz", {}}, {"get_weather", "Current conditions.", {}}},
       {"q", "get_weather"}},
      {"the name search is case-sensitive",
       {{"user", "weather Q"}},
       {{"q", "zzz", {}}, {"get_weather", "Current conditions.", {}}},
       {"get_weather"}},
      {"read is not mentioned by reader",
       {{"user", "the reader wants the weather"}},
       {{"read", "zzz", {}}, {"get_weather", "Current conditions.", {}}},
       {"get_weather"}},
      {"read is mentioned by read, then write",
       {{"user", "weather: read, then write"}},
       {{"read", "zzz", {}}, {"get_weather", "Current conditions.", {}}},
       {"read", "get_weather"}},
      {"no content words keep every tool",
       {{"user", "a b c i"}},
       FIVE_TOOLS,
       {"get_weather", "send_email", "run_sql", "resize_image", "search_docs"}},
      {"no tool scores or is named: none is dropped",
       {{"user", "Tell me a joke about penguins"}},
       FIVE_TOOLS,
       {"get_weather", "send_email", "run_sql", "resize_image", "search_docs"}},
      {"a single tool is never dropped",
       {{"user", "Tell me a joke about the weather"}},
       {{"run_sql", "Execute a database query.", {"statement"}}},
       {"run_sql"}},
      {"a later turn is left alone",
       {{"user", "What is the weather?"}, {"assistant", "Sunny."}},
       FIVE_TOOLS,
       {"get_weather", "send_email", "run_sql", "resize_image", "search_docs"}},
  };
  for (const Case& c : cases) {
    // Every case runs in all four shapes and must give the same names in each.
    for (Shape shape : ALL_SHAPES) {
      ir::Request request = request_for(shape, c.turns, c.tools);
      run_stage(SELECT_ONLY, request);
      EXPECT_EQ(tool_names(request), c.want) << c.name << " / " << shape_name(shape);
    }
  }
}

// On a parse failure the body stays default and the stage still runs on it, after the EXPECT has
// marked the test failed.
ir::Request parsed(const char* body, Provider provider) {
  Result<json::Value> value = json::parse(body);
  EXPECT_TRUE(value.ok()) << body;
  ir::Request request;
  if (value.ok()) request.body = std::move(*value);
  request.provider = provider;
  return request;
}

// Shape-specific turn rules and tool layouts.
TEST(ToolSelection, ShapeSpecificCases) {
  struct Case {
    const char* name;
    Provider provider;
    const char* body;
    std::vector<std::string> want;
  };
  // Two Google user entries and an earlier assistant tool call both count as a later turn, so
  // nothing is dropped. fz goes even though its declaration sits in its own tools element. In the
  // Anthropic case input_schema wins, so fa keeps its place through ticker.
  const Case cases[] = {
      {"two Google user entries are two turns",
       Provider::Google,
       R"({"contents":[{"role":"user","parts":[{"text":"hello"}]},{"role":"user","parts":[{"text":"weather?"}]}],
           "tools":[{"functionDeclarations":[{"name":"get_weather"},{"name":"run_sql"}]}]})",
       {"get_weather", "run_sql"}},
      {"an earlier assistant tool call makes it a later turn",
       Provider::OpenAi,
       R"({"messages":[{"role":"assistant","content":null,"tool_calls":[{"function":{"name":"run_sql","arguments":"{}"}}]},
                       {"role":"user","content":"weather?"}],
           "tools":[{"type":"function","function":{"name":"get_weather"}},{"type":"function","function":{"name":"run_sql"}}]})",
       {"get_weather", "run_sql"}},
      {"Google built-in tools have no bag: each function scores with its own parameters",
       Provider::Google,
       R"({"contents":[{"role":"user","parts":[{"text":"quote for the ticker please"}]}],
           "tools":[{"googleSearch":{}},
                    {"functionDeclarations":[{"name":"fa","parameters":{"properties":{"city":{}}}},
                                             {"name":"fb","parameters":{"properties":{"ticker":{}}}}]}]})",
       {"fb"}},
      {"Google entries spread over several tool elements",
       Provider::Google,
       R"({"contents":[{"role":"user","parts":[{"text":"ticker and city"}]}],
           "tools":[{"functionDeclarations":[{"name":"fa","parameters":{"properties":{"city":{}}}}]},
                    {"functionDeclarations":[{"name":"fz","parameters":{"properties":{"zone":{}}}}]},
                    {"functionDeclarations":[{"name":"fb","parameters":{"properties":{"ticker":{}}}}]}]})",
       {"fa", "fb"}},
      {"Anthropic reads input_schema before parameters",
       Provider::Anthropic,
       R"({"system":"s","messages":[{"role":"user","content":[{"type":"text","text":"the ticker"}]}],
           "tools":[{"name":"fa","input_schema":{"properties":{"ticker":{}}},"parameters":{"properties":{"city":{}}}},
                    {"name":"fb","input_schema":{"properties":{"city":{}}}}]})",
       {"fa"}},
  };
  for (const Case& c : cases) {
    ir::Request request = parsed(c.body, c.provider);
    run_stage(SELECT_ONLY, request);
    EXPECT_EQ(tool_names(request), c.want) << c.name;
  }
}

// Tools that selection must keep whatever the conversation says: the tool the tool
// choice names (the provider rejects a request that names an undefined tool) and the
// providers' built-in tools (dropping one takes a capability from the agent).
TEST(ToolSelection, KeepsChosenAndBuiltInTools) {
  // want_tools counts elements of the tools array and want_names the descriptors. The two differ
  // when one Google element holds several functions, or when unnamed built-ins show up as empty
  // names.
  struct Case {
    const char* name;
    Provider provider;
    const char* body;
    size_t want_tools;                    // elements of body["tools"] afterwards
    std::vector<std::string> want_names;  // descriptor names afterwards
  };
  // In each case only get_weather matches the question; the second kept name is the one named by
  // tool_choice, allowed_tools or allowedFunctionNames. Built-in and server tools stay, while the
  // custom-typed run_sql in the Anthropic case is dropped like an ordinary function. Built-ins
  // alone do not count as a match, so the keep-all rule still applies when no function scores.
  const Case cases[] = {
      {"chat tool_choice names a function",
       Provider::OpenAi,
       R"({"messages":[{"role":"user","content":"weather in Paris?"}],
           "tool_choice":{"type":"function","function":{"name":"run_sql"}},
           "tools":[{"type":"function","function":{"name":"get_weather","description":"Current weather."}},
                    {"type":"function","function":{"name":"run_sql","description":"Execute a query."}},
                    {"type":"function","function":{"name":"send_email","description":"Deliver mail."}}]})",
       2,
       {"get_weather", "run_sql"}},
      {"responses tool_choice names a function",
       Provider::OpenAi,
       R"({"input":[{"role":"user","content":"weather in Paris?"}],"tool_choice":{"type":"function","name":"run_sql"},
           "tools":[{"type":"function","name":"get_weather","description":"Current weather."},
                    {"type":"function","name":"run_sql","description":"Execute a query."},
                    {"type":"function","name":"send_email","description":"Deliver mail."}]})",
       2,
       {"get_weather", "run_sql"}},
      {"responses allowed tools",
       Provider::OpenAi,
       R"({"input":[{"role":"user","content":"weather in Paris?"}],
           "tool_choice":{"type":"allowed_tools","mode":"auto","tools":[{"type":"function","name":"send_email"}]},
           "tools":[{"type":"function","name":"get_weather","description":"Current weather."},
                    {"type":"function","name":"run_sql","description":"Execute a query."},
                    {"type":"function","name":"send_email","description":"Deliver mail."}]})",
       2,
       {"get_weather", "send_email"}},
      {"anthropic tool_choice names a tool",
       Provider::Anthropic,
       R"({"system":"s","messages":[{"role":"user","content":"weather in Paris?"}],
           "tool_choice":{"type":"tool","name":"run_sql"},
           "tools":[{"name":"get_weather","description":"Current weather."},
                    {"name":"run_sql","description":"Execute a query."},
                    {"name":"send_email","description":"Deliver mail."}]})",
       2,
       {"get_weather", "run_sql"}},
      {"google allowed function names",
       Provider::Google,
       R"({"contents":[{"role":"user","parts":[{"text":"weather in Paris?"}]}],
           "toolConfig":{"functionCallingConfig":{"mode":"ANY","allowedFunctionNames":["run_sql"]}},
           "tools":[{"functionDeclarations":[{"name":"get_weather","description":"Current weather."},
                                            {"name":"run_sql","description":"Execute a query."},
                                            {"name":"send_email","description":"Deliver mail."}]}]})",
       1,
       {"get_weather", "run_sql"}},
      {"responses built-in tools",
       Provider::OpenAi,
       R"({"input":[{"role":"user","content":"weather in Paris?"}],
           "tools":[{"type":"web_search_preview"},{"type":"file_search","vector_store_ids":["vs_1"]},
                    {"type":"function","name":"get_weather","description":"Current weather."},
                    {"type":"code_interpreter","container":{"type":"auto"}},
                    {"type":"function","name":"run_sql","description":"Execute a query."},
                    {"type":"computer_use_preview","display_width":1024,"display_height":768,"environment":"browser"}]})",
       5,
       {"", "", "get_weather", "", ""}},
      {"anthropic server tools",
       Provider::Anthropic,
       R"({"system":"s","messages":[{"role":"user","content":"weather in Paris?"}],
           "tools":[{"type":"bash_20250124","name":"bash"},
                    {"type":"text_editor_20250124","name":"str_replace_editor"},
                    {"type":"web_search_20250305","name":"web_search","max_uses":3},
                    {"name":"get_weather","description":"Current weather."},
                    {"type":"custom","name":"run_sql","description":"Execute a query."}]})",
       4,
       {"bash", "str_replace_editor", "web_search", "get_weather"}},
      {"built-in tools alone do not stop the rule that keeps all when none scores",
       Provider::OpenAi,
       R"({"input":[{"role":"user","content":"tell me a joke about penguins"}],
           "tools":[{"type":"web_search_preview"},
                    {"type":"function","name":"get_weather","description":"Current weather."},
                    {"type":"function","name":"run_sql","description":"Execute a query."}]})",
       3,
       {"", "get_weather", "run_sql"}},
  };
  for (const Case& c : cases) {
    ir::Request request = parsed(c.body, c.provider);
    run_stage(SELECT_ONLY, request);
    EXPECT_EQ(tool_names(request), c.want_names) << c.name;
    // The tools member is dereferenced unchecked, relying on every case keeping a tools array.
    EXPECT_EQ(request.body.get("tools")->as_array().size(), c.want_tools) << c.name;
  }
}

// A developer message is an instruction, not a turn: selection runs on a first turn
// that uses it.
TEST(ToolSelection, DeveloperMessageIsNotATurn) {
  // With the developer message not counted, the lone user message makes a first turn, so run_sql
  // is dropped.
  ir::Request request = parsed(
      R"({"messages":[{"role":"developer","content":"Be brief."},{"role":"user","content":"weather in Paris?"}],
          "tools":[{"type":"function","function":{"name":"get_weather","description":"Current weather."}},
                   {"type":"function","function":{"name":"run_sql","description":"Execute a query."}}]})",
      Provider::OpenAi);
  run_stage(SELECT_ONLY, request);
  EXPECT_EQ(tool_names(request), (std::vector<std::string>{"get_weather"}));
}

// Google's parametersJsonSchema holds the parameters as a full JSON Schema: its
// property names score, and minification reaches it.
TEST(ToolStage, GoogleParametersJsonSchema) {
  const char* body =
      R"({"contents":[{"role":"user","parts":[{"text":"quote for the ticker please"}]}],
          "tools":[{"functionDeclarations":[
            {"name":"fa","parametersJsonSchema":{"type":"object","properties":{"city":{"type":"string"}}}},
            {"name":"fb","parametersJsonSchema":{"type":"object","title":"Quote request",
             "properties":{"ticker":{"type":"string","title":"Ticker","examples":["ACME"]}}}}]}]})";
  // fb is kept through the ticker property inside parametersJsonSchema.
  ir::Request selected = parsed(body, Provider::Google);
  run_stage(SELECT_ONLY, selected);
  EXPECT_EQ(tool_names(selected), (std::vector<std::string>{"fb"}));

  ir::Request plain = parsed(body, Provider::Google);
  ir::Request minified = parsed(body, Provider::Google);
  // Minification alone on a second copy, compared with an untouched third copy.
  run_stage(ToolSettings{300, false, false, true}, minified);
  const json::Value* before = json::resolve(plain.body, "/tools/0/functionDeclarations/1/parametersJsonSchema");
  const json::Value* after = json::resolve(minified.body, "/tools/0/functionDeclarations/1/parametersJsonSchema");
  ASSERT_TRUE(before != nullptr && after != nullptr);
  // Only fb's schema is measured, the one carrying a title and examples, and its compact text must
  // come out shorter.
  EXPECT_LT(json::to_compact(*after).size(), json::to_compact(*before).size()) << json::to_compact(*after);
}

// Minification and trimming run on later turns too, where selection does not.
TEST(ToolStage, MinifiesAndTrimsOnLaterTurns) {
  const std::vector<Tool> tools = {
      {"get_weather", "Current conditions for a city. Uses the national service and caches for ten minutes.", {"city"}},
      {"run_sql", "Execute a database query.", {"statement"}},
  };
  // The assistant reply makes the last user message a later turn, so selection, though switched
  // on, keeps both tools.
  const std::vector<Turn> turns = {{"user", "weather?"}, {"assistant", "Where?"}, {"user", "Paris"}};
  struct Want {
    Shape shape;
    const char* tools;
  };
  // With a 30-character limit, "Current conditions for a city." (exactly 30 characters) is kept
  // and the cut tail is marked with an ellipsis. The 25-character run_sql description is left
  // whole, and every title is gone.
  const Want wants[] = {
      {Shape::ChatCompletions,
       R"([{"type":"function","function":{"name":"get_weather","description":"Current conditions for a city.…","parameters":{"type":"object","properties":{"city":{"type":"string"}}}}},{"type":"function","function":{"name":"run_sql","description":"Execute a database query.","parameters":{"type":"object","properties":{"statement":{"type":"string"}}}}}])"},
      {Shape::Anthropic,
       R"([{"name":"get_weather","description":"Current conditions for a city.…","input_schema":{"type":"object","properties":{"city":{"type":"string"}}}},{"name":"run_sql","description":"Execute a database query.","input_schema":{"type":"object","properties":{"statement":{"type":"string"}}}}])"},
      {Shape::Google,
       R"([{"functionDeclarations":[{"name":"get_weather","description":"Current conditions for a city.…","parameters":{"type":"object","properties":{"city":{"type":"string"}}}},{"name":"run_sql","description":"Execute a database query.","parameters":{"type":"object","properties":{"statement":{"type":"string"}}}}]}])"},
  };
  for (const Want& w : wants) {
    ir::Request request = request_for(w.shape, turns, tools);
    // A title in each schema shows minification ran.
    json::Value* tool_list = request.body.get("tools");
    ASSERT_NE(tool_list, nullptr);
    // The list holds the schema paths of all three shapes. resolve returns nullptr for paths
    // absent from this shape, so only the matching schemas get a title.
    for (const char* pointer :
         {"/0/function/parameters", "/1/function/parameters", "/0/input_schema", "/1/input_schema",
          "/0/functionDeclarations/0/parameters", "/0/functionDeclarations/1/parameters"}) {
      if (json::Value* schema = json::resolve(*tool_list, pointer)) schema->as_object().set("title", "T");
    }
    run_stage(ToolSettings{30, true, true, true}, request);
    EXPECT_EQ(json::to_compact(*request.body.get("tools")), w.tools) << shape_name(w.shape);
  }
}

// Each part runs only behind its own switch.
TEST(ToolStage, SwitchesAreIndependent) {
  const std::vector<Tool> tools = {{"get_weather", "Current conditions for a city. And more text here.", {"city"}},
                                   {"run_sql", "Execute a database query.", {"statement"}}};
  const std::vector<Turn> turns = {{"user", "weather?"}};
  // Reference body built from a fresh request that the stage never touches.
  const std::string untouched = json::to_compact(request_for(Shape::Anthropic, turns, tools).body);
  {
    ir::Request request = request_for(Shape::Anthropic, turns, tools);
    // All three switches are off, so even a 10-character limit changes nothing.
    run_stage(ToolSettings{10, false, false, false}, request);
    EXPECT_EQ(json::to_compact(request.body), untouched);
  }
  {
    ir::Request request = request_for(Shape::Anthropic, turns, tools);
    // Adding a title and then minifying must give back exactly the untouched body, so minification
    // removes that title and nothing else from this schema.
    request.body.get("tools")->as_array()[1].get("input_schema")->as_object().set("title", "T");
    run_stage(ToolSettings{10, false, false, true}, request);
    EXPECT_EQ(json::to_compact(request.body), untouched) << "only the title goes";
  }
  {
    ir::Request request = request_for(Shape::Anthropic, turns, tools);
    // The longest description is 51 characters, under 300, so trimming alone leaves the body as it
    // was.
    run_stage(ToolSettings{300, false, true, false}, request);
    EXPECT_EQ(json::to_compact(request.body), untouched) << "descriptions within the limit stay";
    // On the same request a limit of 10 cuts "Execute a database query." back to "Execute a" plus
    // an ellipsis. "Execute a " fills the 10 characters and the next word does not fit.
    run_stage(ToolSettings{10, false, true, false}, request);
    EXPECT_EQ(*json::resolve(request.body, "/tools/1/description"), json::Value("Execute a…"));
  }
}

// Bodies that hold nothing the stage looks for, or hold it in the wrong types.
TEST(ToolStage, OddBodiesAreLeftAsTheyAre) {
  // Non-object bodies, an empty object, a tools value that is not an array, array elements of the
  // wrong types, a schema that is a number or has properties as an array, and messages given as a
  // string.
  const char* bodies[] = {
      R"([1,2])",
      R"("text")",
      R"({})",
      R"({"tools":"none","messages":[{"role":"user","content":"hi there"}]})",
      R"({"tools":[1,null,"x",{"function":3},{"functionDeclarations":[]}],"messages":[{"role":"user","content":"weather"}]})",
      R"({"tools":[{"name":"a","input_schema":5},{"name":"b","parameters":{"properties":[1]}}],"messages":"hello"})",
  };
  for (Provider provider : {Provider::OpenAi, Provider::Anthropic, Provider::Google}) {
    for (const char* body : bodies) {
      ir::Request request = parsed(body, provider);
      const json::Value before = request.body;
      // The smallest limit with every switch on, so anything the stage could touch would change.
      run_stage(ToolSettings{5, true, true, true}, request);
      EXPECT_EQ(request.body, before) << body;
    }
  }
}

// Tens of thousands of tools against a megabyte of text: scoring stays linear and the
// name search stops at its work cap instead of scanning the text once per tool.
TEST(ToolSelection, ManyToolsAndALongTextFinish) {
  std::string tools = "[";
  // 20000 tools named t0 to t19999, each with a single property p followed by the same number.
  for (int k = 0; k < 20000; ++k) {
    if (k > 0) tools += ",";
    tools += R"({"name":"t)" + std::to_string(k) + R"(","input_schema":{"properties":{"p)" + std::to_string(k) +
             R"(":{}}}})";
  }
  tools += "]";
  std::string text;
  while (text.size() < (1u << 20)) text += "zz yy xx ww ";
  // t7 at the very end is the only reference to any tool.
  text += "t7";
  const std::string body =
      R"({"system":"s","messages":[{"role":"user","content":")" + text + R"("}],"tools":)" + tools + "}";
  ir::Request request = parsed(body.c_str(), Provider::Anthropic);
  run_stage(SELECT_ONLY, request);
  EXPECT_EQ(tool_names(request), std::vector<std::string>{"t7"});
}

TEST(ContentWords, SplitsAtUnderscoresAndDropsShortPiecesAndStopWords) {
  // The expected set shows several things. "the", "of", "and" and "a" are dropped. x and y from
  // x_y go as single characters while the two-character 42 stays. über-cool is split at its
  // hyphen, just as file_path is split at its underscore.
  const text::StopwordSet& english = text::stopword_set("the quick brown fox jumps over the lazy dog");
  const WordSet words = content_words("the file_path of x_y and über-cool 42 a", english);
  EXPECT_EQ(words, (WordSet{"file", "path", "über", "cool", "42"}));
}

TEST(Bm25fScores, NameOutweighsDescriptionAndUnsharedTermsScoreNothing) {
  const WordSet query{"weather"};
  std::vector<ToolDoc> docs(3);
  // Document 0 has weather in its name, document 1 in its description, and document 2 shares no
  // term with the query.
  docs[0].name = {{"weather", 1}};
  docs[1].description = {{"weather", 1}, {"city", 1}};
  docs[2].name = {{"sql", 1}};
  // Scores come back one per document, in docs order.
  const std::vector<double> scores = bm25f_scores(query, docs);
  ASSERT_EQ(scores.size(), 3u);
  EXPECT_GT(scores[0], scores[1]);
  EXPECT_GT(scores[1], 0.0);
  EXPECT_EQ(scores[2], 0.0);
  // N = 3, df = 2: idf = ln(1.5 / 2.5 + 1); the name field: avg 2/3 floored to 1,
  // normaliser 0.75 + 0.25 = 1, w = 4.
  const double idf = std::log(1.5 / 2.5 + 1.0);
  // With k1 = 1.2 and a term frequency of 1, the name score is 4·idf/5.2, about 0.36, since idf =
  // ln 1.6 ≈ 0.47.
  EXPECT_DOUBLE_EQ(scores[0], 4.0 * idf / (4.0 + 1.2));
}

}  // namespace
}  // namespace quarnex_core::stages::tool_definitions

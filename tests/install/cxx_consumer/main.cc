// The C++ interface from the installed headers: compress with a preset and with a
// configuration, the typed errors, token counting, presets and the version.
#include <quarnex/quarnex.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

// Exercises the installed C++ header from a consumer's side: compress with a preset and with a
// configuration, the typed errors thrown on failure, token counting, the preset list and the
// version. CHECK prints the failed condition and returns 1 from main, so the first failure ends
// the run. On success the program prints one line and returns 0.
#define CHECK(cond)                                      \
  do {                                                   \
    if (!(cond)) {                                       \
      std::fprintf(stderr, "check failed: %s\n", #cond); \
      return 1;                                          \
    }                                                    \
  } while (0)

int main() {
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief."},)"
                           R"({"role":"user","content":"Name three primes."}]})";
  quarnex::CompressOutput safe = quarnex::compress(body, {.preset = "safe"});
  CHECK(safe.provider == "openai");
  CHECK(safe.model == "gpt-4o");
  CHECK(safe.tokenizer_exact);
  CHECK(!safe.stages.empty());

  // Turning every stage off leaves the input token counts before and after equal.
  quarnex::CompressOutput configured = quarnex::compress(
      body, {.provider = quarnex::Provider::OpenAi,
             .config = "output_control = false\nhygiene = false\nserialize = false\ndedup = false\n"});
  CHECK(configured.stages.empty());
  CHECK(configured.input_tokens_after == configured.input_tokens_before);

  bool unknown_preset = false;
  // Failures surface as quarnex::Error, and kind() tells an unknown preset apart from a compress
  // error.
  try {
    quarnex::compress(body, {.preset = "turbo"});
  } catch (const quarnex::Error& e) {
    unknown_preset = e.kind() == quarnex::Error::Kind::UnknownPreset;
  }
  CHECK(unknown_preset);
  bool bad_body = false;
  try {
    quarnex::compress("{", {.preset = "safe"});
  } catch (const quarnex::Error& e) {
    // rfind with position 0 checks that what() starts with the message.
    bad_body = e.kind() == quarnex::Error::Kind::Compress &&
               std::string(e.what()).rfind("request body is not valid JSON", 0) == 0;
  }
  CHECK(bad_body);

  quarnex::TokenCount counted = quarnex::count_tokens("Hello, world!", "gpt-4o");
  CHECK(counted.count == 4 && counted.exact);
  CHECK(!quarnex::count_tokens("Hello, world!", "claude-sonnet-4").exact);

  std::vector<std::string> presets = quarnex::presets();
  // Ten names, the same count as the C function's comma-separated list.
  CHECK(presets.size() == 10);
  CHECK(std::find(presets.begin(), presets.end(), "agent") != presets.end());
  CHECK(quarnex::version() == QUARNEX_VERSION);
  std::puts("c++ consumer ok");
  return 0;
}

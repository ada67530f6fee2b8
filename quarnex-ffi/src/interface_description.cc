// The interface description carried for binding generators: one static JSON text naming
// the namespace, the function with its arguments, the records, the enumeration and the
// error, with the documentation each binding shows its users. Read-only; thread-safe.
#include "quarnex.h"

namespace {

// The orders listed here are wire orders shared with the rest of the library. The Provider
// variants OpenAi, Anthropic and Google match the numbers 1 to 3 that lift_provider accepts. The
// QuarnexError variants match ERROR_COMPRESS 1 and ERROR_UNKNOWN_PRESET 2. The fields of
// CompressOutput and StageReport appear in the order lower_compress_output writes them, so a
// change on one side needs the same change on the other. Because this is a raw string, the
// backslash-quote pairs reach the reader unchanged and act as JSON escapes.
constexpr char INTERFACE_DESCRIPTION[] = R"json({
"namespace":"quarnex_ffi","contract_version":30,
"functions":[{"name":"compress","checksum":41868,
"doc":"Compress an LLM API request body given as a JSON string. `provider` is the target API shape, or None to auto-detect it from the body. `preset` names a workload preset (\"aggressive\", \"agent\", \"code\", \"rag\", \"safe\", ...); when None the configuration comes from the environment and the configuration file, the same defaults the `quarnex` command-line tool uses. A binding for WebAssembly applies the preset \"auto\" instead when none is given, so callers wanting identical output everywhere should pass a preset explicitly.",
"arguments":[{"name":"input","type":"string"},{"name":"provider","type":"optional<Provider>"},{"name":"preset","type":"optional<string>"}],
"returns":"CompressOutput","throws":"QuarnexError"}],
"enums":[{"name":"Provider","doc":"Target LLM API shape. `None` on the call lets the engine auto-detect from the body.","variants":["OpenAi","Anthropic","Google"]}],
"records":[
{"name":"StageReport","doc":"One stage's contribution to the request; tokens_before - tokens_after of the applied stages, summed, attributes the total input reduction.","fields":[
{"name":"name","type":"string","doc":"Stage identifier, e.g. `toolout`, `retrieve`, `dedup`, `output`."},
{"name":"applied","type":"bool","doc":"Whether the stage's result was kept: false when the stage was a no-op under the token gate, was undone by the token or quality gate, or failed."},
{"name":"tokens_before","type":"u64","doc":"Content tokens the stage saw before running."},
{"name":"tokens_after","type":"u64","doc":"Content tokens after the stage ran."},
{"name":"note","type":"optional<string>","doc":"Optional human-readable note (e.g. why a stage was skipped or gated)."}]},
{"name":"CompressOutput","doc":"The result of compressing one request body.","fields":[
{"name":"request_json","type":"string","doc":"The compressed, provider-shaped request body, ready to send."},
{"name":"provider","type":"string","doc":"The provider compressed for, after any auto-detection."},
{"name":"model","type":"optional<string>","doc":"The `model` field from the request, if present."},
{"name":"tokenizer_label","type":"string","doc":"Human-readable tokenizer used for the counts (e.g. `cl100k_base`)."},
{"name":"tokenizer_exact","type":"bool","doc":"Whether the token counts are exact (the provider's real tokenizer) or estimated."},
{"name":"input_tokens_before","type":"u64","doc":"Input tokens before compression."},
{"name":"input_tokens_after","type":"u64","doc":"Input tokens after compression."},
{"name":"frozen_input_tokens","type":"u64","doc":"Tokens in the frozen (cache-controlled) prefix the stages skipped."},
{"name":"output_shaped","type":"bool","doc":"Whether output-shaping (Stage F) ran on this request."},
{"name":"stages","type":"list<StageReport>","doc":"Per-stage breakdown in pipeline order."}]}],
"errors":[{"name":"QuarnexError","variants":[
{"name":"Compress","fields":[{"name":"detail","type":"string"}],"doc":"The body was not valid JSON, the provider could not be detected, or the engine failed; `detail` carries the full chain of context messages."},
{"name":"UnknownPreset","fields":[{"name":"name","type":"string"}],"doc":"`preset` named a workload that does not exist."}]}]
})json";

}  // namespace

// Returns the static array itself, which lives for the whole program. The host must not pass it to
// quarnex_ffi_string_free, since it never came from malloc.
extern "C" const char* quarnex_ffi_interface_description(void) { return INTERFACE_DESCRIPTION; }

// The hygiene stage ("hygiene"): a cheap, loss-light cleaning pass over every text
// string of the compressible zone. It elides long Base64 payloads behind a marker,
// drops invisible characters and applies NFKC, minifies JSON that is the whole
// string, sits in ```json fences or stands inline, and rounds numbers of whole-string
// JSON to a number of significant figures.
//
// The stage holds only its settings; its patterns are process-wide and read-only, so
// a stage may be used from any thread. The text functions below are pure.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gate.h"
#include "json/value.h"

namespace quarnex_core::stages::hygiene {

struct HygieneSettings {
  std::optional<uint32_t> numeric_sig_figs;  // absent: numbers are not touched
  bool strip_base64 = false;
  bool normalize_unicode = false;
};

std::unique_ptr<gate::Transform> make_hygiene_stage(HygieneSettings settings);

// Both Base64 elisions: data URIs first, then long Base64 runs, each match becoming
// "[base64 elided: N chars]" with N its byte length.
std::string scrub_base64_text(std::string_view text);
// scrub_base64_text on every string inside the value (object keys untouched).
void scrub_base64_value(json::Value& value);

// Drops soft hyphens, zero-width spaces, word joiners and byte-order marks, turns the
// exotic spaces into U+0020, then applies NFKC.
std::string normalize_text(std::string_view text);
void normalize_value(json::Value& value);

// Rounds every non-integer number inside the value to `sig_figs` significant figures
// and writes it in shortest round-trip form; integers and non-finite texts stay.
void quantize_value(json::Value& value, uint32_t sig_figs);

// The compact form of the JSON text, only when strictly shorter than the text.
std::optional<std::string> minify_json_str(std::string_view text);

// Every ```json fence whose body minifies becomes "```json\n" + compact body + "\n```".
std::string minify_json_fences(std::string_view text);

// Minifies JSON objects and arrays standing inline in prose, outside code fences.
// Linear: at most 262,144 bytes are scanned ahead of a bracket, and failed attempts
// together cost at most max(text length, 262,144) bytes.
std::string minify_inline_json(std::string_view text);

}  // namespace quarnex_core::stages::hygiene

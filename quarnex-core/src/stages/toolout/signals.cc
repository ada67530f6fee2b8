#include "stages/toolout/signals.h"

namespace quarnex_core::stages::toolout {

constinit regex::LazyRegex STRONG(
    "(?i)\\b(error|fatal|fail(?:ed|ure)?|panic(?:ked)?|exception|traceback|segfault|assert(?:ion)?|not ok)\\b"
    "|(?i)failure");

}  // namespace quarnex_core::stages::toolout

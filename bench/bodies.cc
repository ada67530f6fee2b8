/*
 * Builds an OpenAI Chat request body by appending messages after a system message until it reaches
 * a requested size, then closing it as valid JSON. For each message, turn % 3 picks the content:
 * prose, escaped log lines or an escaped JSON array.
 */
#include "bodies.h"

#include <cstdio>

namespace quarnex_bench {
namespace {

const char* const kProse[] = {
    "The deployment failed because the migration step timed out while waiting for a lock on the orders table.",
    "Please summarise the findings and list the files that need to change, with a short reason for each one.",
    "Les résultats montrent une amélioration nette de la latence après la mise en cache des requêtes.",
    "Das System speichert jede Anfrage in einer Warteschlange, bevor es sie an den Dienst weitergibt.",
};

}  // namespace

std::string chat_body(size_t target_bytes) {
  std::string body = R"({"model":"gpt-4o","messages":[{"role":"system","content":"You are a helpful coding agent."})";
  char line[256];
  // The size check runs before each turn, so the body can overshoot target_bytes by up to one
  // whole message.
  for (size_t turn = 0; body.size() < target_bytes; ++turn) {
    std::string content;
    switch (turn % 3) {
      case 0:
        for (int i = 0; i < 8; ++i) {
          content += kProse[(turn + i) % 4];
          content += ' ';
        }
        break;
      case 1:
        for (int i = 0; i < 40; ++i) {
          // The doubled backslash writes a JSON escape rather than a raw newline, so the forty log
          // lines stay one valid string.
          std::snprintf(line, sizeof line, "2026-12-12T10:%02d:%02d INFO worker-%d processed batch %zu in %d ms\\n",
                        i % 60, (i * 7) % 60, i % 4, turn * 40 + i, 10 + i % 30);
          content += line;
        }
        break;
      default:
        content += "[";
        for (int i = 0; i < 30; ++i) {
          std::snprintf(line, sizeof line,
                        R"(%s{\"id\":%d,\"name\":\"item-%d\",\"price\":%d.%02d,\"tags\":[\"a\",\"b\"],\"ok\":true})",
                        i ? "," : "", i, i, i * 3, i % 100);
          content += line;
        }
        content += "]";
    }
    // Turns 0 to 5 give the roles user, tool, user, assistant, tool, assistant.
    const char* role = turn % 3 == 1 ? "tool" : (turn % 2 ? "assistant" : "user");
    body += R"(,{"role":")";
    body += role;
    body += R"(","content":")";
    body += content;
    body += R"("})";
  }
  body += "],\"temperature\":0.2,\"max_tokens\":1024}";
  return body;
}

}  // namespace quarnex_bench

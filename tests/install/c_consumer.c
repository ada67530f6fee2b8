/* A C program built against the installed tree alone (flags from quarnex.pc): the
 * convenience function, a failure, token counting and the version. Exit 0 when every
 * check holds, else 1 with the failed check on stderr. */
#include <quarnex.h>
#include <stdio.h>
#include <string.h>

#define CHECK(cond)                                 \
  do {                                              \
    if (!(cond)) {                                  \
      fprintf(stderr, "check failed: %s\n", #cond); \
      return 1;                                     \
    }                                               \
  } while (0)

int main(void) {
  char *body = NULL, *report = NULL;
  int rc =
      quarnex_ffi_compress_text("{\"model\": \"gpt-4o\", \"messages\": [{\"role\": \"user\", \"content\": \"Hi\"}]}",
                                "openai", "safe", NULL, &body, &report);
  CHECK(rc == QUARNEX_CALL_SUCCESS);
  CHECK(body != NULL && strncmp(body, "{\"model\":\"gpt-4o\",\"messages\":[", 30) == 0);
  CHECK(report != NULL && strstr(report, "\"tokenizer_label\":\"tiktoken\"") != NULL);
  quarnex_ffi_string_free(body);
  quarnex_ffi_string_free(report);

  rc = quarnex_ffi_compress_text("{\"messages\":", NULL, "safe", NULL, &body, &report);
  CHECK(rc == QUARNEX_CALL_ERROR && body == NULL);
  CHECK(report != NULL && strstr(report, "request body is not valid JSON") != NULL);
  quarnex_ffi_string_free(report);

  uint64_t count = 0;
  int exact = 0;
  CHECK(quarnex_ffi_count_tokens("Hello, world!", 13, "gpt-4o", NULL, &count, &exact) == QUARNEX_CALL_SUCCESS);
  CHECK(count == 4 && exact == 1);
  CHECK(strcmp(quarnex_ffi_version(), QUARNEX_VERSION) == 0);
  CHECK(quarnex_ffi_contract_version() == QUARNEX_FFI_CONTRACT_VERSION);
  printf("c consumer ok\n");
  return 0;
}

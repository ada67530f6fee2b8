// The access check of the proxy's own pages: the token from the Authorization header
// or the query, compared whole, and hostile query text taken apart without harm.
#include "access_token.h"

#include <gtest/gtest.h>

namespace proxy_test {
namespace {

using quarnex_proxy::Access;

// check_access gives Open whenever the check is not required, and NoTokenConfigured when the token
// is missing or empty. Otherwise it gives Granted only on an exact match. The match can come from
// a Bearer header, where the scheme is case-insensitive, outer spaces are trimmed and inner spaces
// kept. It can also come from the first token query parameter after percent and plus decoding. A
// wrong bearer does not stop a right query, and text after '#' is never read.
TEST(AccessToken, OnlyTheWholeTokenGrantsAccess) {
  const std::optional<std::string> token = "tok en%/+";
  struct Case {
    const char* name;
    bool required;
    std::optional<std::string> token;
    const char* authorization;
    const char* target;
    Access want;
  };
  const Case cases[] = {
      {"loopback", false, std::nullopt, "", "/quarnex/", Access::Open},
      {"no token configured", true, std::nullopt, "Bearer x", "/quarnex/?token=x", Access::NoTokenConfigured},
      {"empty token configured", true, std::string(), "Bearer ", "/quarnex/?token=", Access::NoTokenConfigured},
      {"bearer", true, token, "Bearer tok en%/+", "/quarnex/", Access::Granted},
      {"bearer, scheme in any case, spaces around", true, token, "bEaReR   tok en%/+  ", "/quarnex/", Access::Granted},
      {"bearer, a prefix of the token", true, token, "Bearer tok en%/", "/quarnex/", Access::Denied},
      {"bearer, the token and more", true, token, "Bearer tok en%/++", "/quarnex/", Access::Denied},
      {"bearer, empty", true, token, "Bearer ", "/quarnex/", Access::Denied},
      {"another scheme", true, token, "Basic tok en%/+", "/quarnex/", Access::Denied},
      {"query, percent-encoded", true, token, "", "/quarnex/?a=1&token=tok%20en%25%2F%2B", Access::Granted},
      {"query, plus for space", true, token, "", "/quarnex/?token=tok+en%25/%2B", Access::Granted},
      {"query, first parameter only", true, token, "", "/quarnex/?token=x&token=tok%20en%25%2F%2B", Access::Denied},
      {"query, another name", true, token, "", "/quarnex/?tokens=tok%20en%25%2F%2B", Access::Denied},
      {"query after a fragment", true, token, "", "/quarnex/#?token=tok%20en%25%2F%2B", Access::Denied},
      {"wrong bearer, right query", true, token, "Bearer no", "/quarnex/?token=tok%20en%25%2F%2B", Access::Granted},
      {"nothing", true, token, "", "/quarnex/", Access::Denied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quarnex_proxy::check_access(c.required, c.token, c.authorization, c.target), c.want) << c.name;
  }
}

// query_parameter keeps malformed escapes literally and decodes %00 to a real NUL byte. It gives
// an empty value when '=' is missing, and skips empty pairs. It returns nullopt only when no
// parameter has exactly that name.
TEST(AccessToken, BrokenPercentEscapesStayAsTheyAre) {
  struct Case {
    const char* target;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"/?token=%", "%"},        {"/?token=%4", "%4"},
      {"/?token=%zz1", "%zz1"},  {"/?token=%00x", std::string("\0x", 2)},
      {"/?token=", ""},          {"/?token", ""},
      {"/?x=1&&token=a", "a"},   {"/", std::nullopt},
      {"/?tok=a", std::nullopt}, {"/?token=a%41", "aA"},
  };
  for (const Case& c : cases) EXPECT_EQ(quarnex_proxy::query_parameter(c.target, "token"), c.want) << c.target;
}

}  // namespace
}  // namespace proxy_test

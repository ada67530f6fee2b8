// Captured request bodies: private files, newest-first listing, the size bound that
// removes the oldest requests, IDs that cannot name other files, and a folder that
// cannot be written, which costs one warning and never a request.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "capture_store.h"
#include "proxy_harness.h"
#include "temp_dir.h"

namespace proxy_test {
namespace {

using quarnex_proxy::CaptureStore;

// A fixed base time passed to write; adding 1 per write below gives each capture a distinct,
// increasing time, which is the order the newest-first listing is checked against.
constexpr int64_t T0 = 1'700'000'000'000;

TEST(CaptureStore, BodiesArePrivateListedNewestFirstAndReadBack) {
  TempDir dir;
  // The bound of 1 << 20 bytes is far above the few dozen bytes written here, so nothing is
  // removed; the empty callback takes no warnings.
  CaptureStore store(dir.path, 1 << 20, {});
  const std::string first = store.write(R"({"a":"long text"})", R"({"a":"short"})", T0);
  const std::string second = store.write("before", "after", T0 + 1);
  ASSERT_TRUE(quarnex_proxy::is_capture_id(first)) << first;
  ASSERT_TRUE(quarnex_proxy::is_capture_id(second)) << second;
  // The capture written at T0 + 1 comes first, although it was written second.
  EXPECT_EQ(quarnex_proxy::list_captures(store.dir()), (std::vector<std::string>{second, first}));
  const auto bodies = quarnex_proxy::read_capture(store.dir(), first);
  ASSERT_TRUE(bodies.has_value());
  EXPECT_EQ(bodies->before, R"({"a":"long text"})");
  EXPECT_EQ(bodies->after, R"({"a":"short"})");
  struct stat st {};
  ASSERT_EQ(::stat((store.dir() / (first + ".before.json")).c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits: 0600 is read and write for the owner alone,
  // and the folder below must be 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(store.dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(CaptureStore, TheOldestRequestsGoFirstOnceOverTheBound) {
  TempDir dir;
  // Each write stores 200 bytes (100 before plus 100 after), so with a 450-byte bound the third
  // write already pushes the oldest out; after five writes only the last two remain.
  CaptureStore store(dir.path, 450, {});
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(store.write(std::string(100, 'b'), std::string(100, 'a'), T0 + i));
  // 200 bytes a request: two fit in 450.
  EXPECT_EQ(quarnex_proxy::list_captures(store.dir()), (std::vector<std::string>{ids[4], ids[3]}));
  // An evicted capture cannot be read back either, not just dropped from the listing.
  EXPECT_FALSE(quarnex_proxy::read_capture(store.dir(), ids[0]).has_value());
}

TEST(CaptureStore, IdsOfAnotherFormNameNoFile) {
  TempDir dir;
  CaptureStore store(dir.path, 1 << 20, {});
  // Bodies named so that an id leading out of the capture folder could reach them; each id below
  // must be refused both by is_capture_id and by read_capture.
  std::ofstream(dir.path / "secret.before.json") << "x";
  std::ofstream(dir.path / "secret.after.json") << "y";
  // Besides traversal forms, the list holds near misses of the id shape (a different digit count
  // after the dash, an underscore separator) and the empty id.
  for (const char* id : {"../secret", "1700000000000-00000", "1700000000000_000000", "../../etc/passwd", ""}) {
    EXPECT_FALSE(quarnex_proxy::is_capture_id(id)) << id;
    EXPECT_FALSE(quarnex_proxy::read_capture(store.dir(), id).has_value()) << id;
  }
}

TEST(CaptureStore, AnUnwritableFolderWarnsOnceAndNeverFailsARequest) {
  TempDir dir;
  // A plain file stands at the path the store should use as its folder, so creating the folder
  // there fails.
  std::ofstream(dir.path / "blocked") << "a file where the folder should be";
  std::vector<std::string> warnings;
  std::mutex mutex;
  auto capture = std::make_shared<CaptureStore>(dir.path / "blocked", 1 << 20, [&](const std::string& w) {
    std::lock_guard lock(mutex);
    warnings.push_back(w);
  });
  // A failed write yields an empty id rather than an error.
  EXPECT_TRUE(capture->write("a", "b", T0).empty());

  MockUpstream upstream{[](UpstreamExchange& x) { x.write(json_response(200, R"({"ok":true})")); }};
  quarnex_proxy::ProxyConfig config = test_proxy_config();
  config.upstream(quarnex_core::Provider::OpenAi) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  quarnex_proxy::CompressionSettings settings = test_compression();
  settings.capture = capture;
  RunningProxy proxy(config, settings);
  // Both requests still succeed through the failing store; together with the direct write above
  // that is three failed captures, yet exactly one warning is expected.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(http_exchange(proxy.port(), post_request("/v1/chat/completions", openai_chat_body(false))).status, 200u);
  }
  EXPECT_EQ(upstream.received().size(), 2u);
  // The warning callback may run on proxy threads, so the vector is read under the same mutex it
  // is filled under.
  std::lock_guard lock(mutex);
  EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace proxy_test

// The engine's keyed string hash against keys crafted to share one value of the
// standard library's hash: the crafted keys really collide under std::hash, and under
// the keyed hash they spread over the buckets like random keys do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "hash/keyed_hash.h"
#include "support/colliding_keys.h"

namespace quarnex_core::hash {
namespace {

constexpr size_t KEYS = 4000;

template <typename Set>
size_t largest_bucket(const Set& set) {
  size_t most = 0;
  for (size_t b = 0; b < set.bucket_count(); ++b) most = std::max(most, set.bucket_size(b));
  return most;
}

TEST(KeyedHash, CraftedKeysFillOneStdBucketButSpreadUnderTheKeyedHash) {
  const std::vector<std::string> crafted = quarnex_test::colliding_keys(KEYS);
  if (!quarnex_test::share_std_hash(crafted)) GTEST_SKIP() << "the standard library hashes strings differently";
  const std::vector<std::string> random = quarnex_test::random_keys(KEYS);

  const std::unordered_set<std::string> std_set(crafted.begin(), crafted.end());
  ASSERT_EQ(std_set.size(), KEYS);
  EXPECT_EQ(largest_bucket(std_set), KEYS);  // the attack the keyed hash answers

  const StringSet keyed_crafted(crafted.begin(), crafted.end());
  const StringSet keyed_random(random.begin(), random.end());
  ASSERT_EQ(keyed_crafted.size(), KEYS);
  // With about one key per bucket the fullest of ~4,000 buckets holds a handful.
  EXPECT_LE(largest_bucket(keyed_crafted), 12u);
  EXPECT_LE(largest_bucket(keyed_random), 12u);
  for (const std::string& key : crafted) EXPECT_TRUE(keyed_crafted.contains(std::string_view(key)));
}

TEST(KeyedHash, OneKeyPerProcessAndStringAndViewHashAlike) {
  const KeyedStringHash h;
  const std::string text = "session-token";
  EXPECT_EQ(h(text), h(std::string_view(text)));
  EXPECT_EQ(h(text), h(std::string(text)));
  EXPECT_NE(h("a"), h("b"));
  EXPECT_EQ(&process_key(), &process_key());
  // Not the unkeyed function: a key of (0, 0) would be a fixed, public hash.
  EXPECT_FALSE(process_key().k0 == 0 && process_key().k1 == 0);
  EXPECT_EQ(h(text), siphash13(process_key().k0, process_key().k1, text));
}

TEST(KeyedHash, IntegerKeysSpreadToo) {
  // Multiples of a bucket count all land in bucket 0 under the identity hash.
  U64Set keyed;
  std::unordered_set<uint64_t> identity;
  keyed.reserve(KEYS);
  identity.reserve(KEYS);
  const uint64_t step = identity.bucket_count();
  for (uint64_t i = 0; i < KEYS; ++i) {
    keyed.insert(i * step);
    identity.insert(i * step);
  }
  ASSERT_EQ(identity.bucket_count(), step);
  EXPECT_EQ(largest_bucket(identity), KEYS);
  EXPECT_LE(largest_bucket(keyed), 12u);
}

}  // namespace
}  // namespace quarnex_core::hash

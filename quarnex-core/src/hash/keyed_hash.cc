// The key comes from getrandom(2) without blocking; when the kernel cannot give it
// (very early boot, a seccomp filter), the monotonic and real-time clocks, the process
// id and the addresses of a stack and a static object are mixed through SipHash, which
// an attacker who only writes request bodies cannot observe either.
#include "hash/keyed_hash.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>

namespace quarnex_core::hash {
namespace {

ProcessKey draw_key() {
  uint64_t words[2] = {0, 0};
  if (::getrandom(words, sizeof words, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof words)) {
    return {words[0], words[1]};
  }
  static const int anchor = 0;
  const int local = 0;
  SipHasher24 mix(0x0123456789abcdefull, 0xfedcba9876543210ull);
  const uint64_t parts[] = {
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()),
      static_cast<uint64_t>(::getpid()),
      reinterpret_cast<uintptr_t>(&anchor),
      reinterpret_cast<uintptr_t>(&local),
  };
  for (const uint64_t part : parts) {
    mix.write(std::string_view(reinterpret_cast<const char*>(&part), sizeof part));
  }
  const uint64_t k0 = mix.finish();
  mix.write_byte(1);
  return {k0, mix.finish()};
}

}  // namespace

const ProcessKey& process_key() {
  static const ProcessKey key = draw_key();
  return key;
}

size_t keyed_pair_hash(std::string_view first, std::string_view second) {
  const ProcessKey& key = process_key();
  SipHasher13 h(key.k0, key.k1);
  const uint64_t length = first.size();
  h.write(std::string_view(reinterpret_cast<const char*>(&length), sizeof length));
  h.write(first);
  h.write(second);
  return static_cast<size_t>(h.finish());
}

size_t KeyedStringHash::operator()(std::string_view s) const noexcept {
  const ProcessKey& key = process_key();
  return static_cast<size_t>(siphash13(key.k0, key.k1, s));
}

size_t KeyedU64Hash::operator()(uint64_t value) const noexcept {
  const ProcessKey& key = process_key();
  const std::string_view bytes(reinterpret_cast<const char*>(&value), sizeof value);
  return static_cast<size_t>(siphash13(key.k0, key.k1, bytes));
}

}  // namespace quarnex_core::hash

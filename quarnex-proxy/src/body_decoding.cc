// zlib's inflate with automatic header detection (windowBits 15 + 32 reads both gzip
// and zlib framing), fed the whole input at once and drained into the output in
// 64 KiB steps so the size limit is checked before each step grows the string.
#include "body_decoding.h"

#include <zlib.h>

namespace quarnex_proxy {

using quarnex_core::Error;
using quarnex_core::Result;

Result<std::string> inflate_body(std::string_view encoded, size_t limit) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return Error("cannot start the gzip decoder");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.data()));
  zs.avail_in = static_cast<uInt>(encoded.size());
  std::string out;
  constexpr size_t STEP = 64 * 1024;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (out.size() >= limit) {
      inflateEnd(&zs);
      return Error("decoded body is over the size limit");
    }
    const size_t old = out.size();
    const size_t grow = std::min(STEP, limit - old);
    out.resize(old + grow);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + old);
    zs.avail_out = static_cast<uInt>(grow);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(old + grow - zs.avail_out);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_out == 0)) {
      inflateEnd(&zs);
      return Error(rc == Z_BUF_ERROR ? "gzip body is truncated" : "gzip body is corrupt");
    }
    if (zs.avail_in == 0 && zs.avail_out != 0) {
      inflateEnd(&zs);
      return Error("gzip body is truncated");
    }
  }
  inflateEnd(&zs);
  return out;
}

}  // namespace quarnex_proxy

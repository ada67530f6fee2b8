/*
 * read_input sends a path to read_file and no path to read_stream. Both read in 64 KiB chunks and
 * fail as soon as the collected bytes exceed the limit, so an input of exactly limit bytes is
 * accepted. Every error message names the input: the quoted path, or "standard input".
 */
#include "input_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>

namespace quarnex_cli {
namespace {

using quarnex_core::Error;
using quarnex_core::Result;

constexpr size_t CHUNK = size_t{64} << 10;

Error too_large(const std::string& name, size_t limit) {
  // The limit is shown in whole MiB by shifting: the default 256 << 20 prints as "256 MiB".
  return Error(name + " is larger than the input limit of " + std::to_string(limit >> 20) + " MiB");
}

Result<std::string> read_stream(std::istream& in, size_t limit) {
  std::string body;
  char chunk[CHUNK];
  // The final short read still has its gcount bytes appended before the loop stops. Reaching end
  // of file is not an error; only bad() is.
  while (in) {
    in.read(chunk, CHUNK);
    body.append(chunk, static_cast<size_t>(in.gcount()));
    if (body.size() > limit) return too_large("standard input", limit);
  }
  if (in.bad()) return Error("cannot read standard input");
  return body;
}

// Closes the descriptor on every path.
class FileDescriptor {
 public:
  // Owns the descriptor and closes it when destroyed if it is non-negative. Copying is deleted so
  // that only one object ever closes it.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Result<std::string> read_file(const std::string& path, size_t limit) {
  const std::string name = "'" + path + "'";
  // O_CLOEXEC keeps the descriptor from leaking into child processes.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Error("cannot open " + name + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Error("cannot read " + name + ": " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return Error("cannot read " + name + ": it is a directory");
  // A regular file over the limit is rejected from its fstat size before any byte is read. For a
  // file within the limit, the string is reserved to that size.
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > limit) return too_large(name, limit);
  std::string body;
  if (S_ISREG(info.st_mode)) body.reserve(static_cast<size_t>(info.st_size));
  char chunk[CHUNK];
  for (;;) {
    ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    // A read interrupted by a signal is retried instead of being reported as an error.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error("cannot read " + name + ": " + std::strerror(errno));
    if (got == 0) break;
    body.append(chunk, static_cast<size_t>(got));
    // Devices and pipes have no size up front: stop as soon as the limit is passed.
    if (body.size() > limit) return too_large(name, limit);
  }
  return body;
}

}  // namespace

Result<std::string> read_input(const std::optional<std::string>& file, std::istream& in, size_t limit) {
  return file ? read_file(*file, limit) : read_stream(in, limit);
}

}  // namespace quarnex_cli

// A full disk under the proxy's database and capture folder: the built `quarnex proxy`
// runs with both on a tmpfs of a few hundred KiB, mounted in a mount namespace of its
// own (`unshare`, as any user where user namespaces are allowed), and is sent requests
// until long after the disk filled. Every request must go through, and each kind of
// failure be reported once.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "content_digest.h"
#include "proxy_harness.h"
#include "temp_dir.h"

namespace proxy_test {
namespace {

constexpr std::string_view OK_BODY = R"({"id":"r","type":"message"})";
// Runs "$2 proxy --bind 127.0.0.1:0" with a tmpfs of 320 KiB mounted on $1.
constexpr const char* SCRIPT =
    R"(mount -t tmpfs -o size=320k,mode=0700 tmpfs "$1" && exec "$2" proxy --bind 127.0.0.1:0)";

// A child process with its standard error on a pipe.
struct Child {
  pid_t pid = -1;
  int err = -1;
  std::string stderr_text;

  // Reads standard error until `needle` arrives, the child closes it or 15 s pass.
  bool read_until(std::string_view needle) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (stderr_text.find(needle) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{err, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      const ssize_t n = ::read(err, buf, sizeof buf);
      if (n <= 0) return false;
      stderr_text.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // SIGTERM, then the rest of standard error and the exit status.
  int stop() {
    ::kill(pid, SIGTERM);
    read_until("\x01never");
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

Child spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  Child child;
  if (::pipe2(fds, O_CLOEXEC) != 0) return child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::dup2(fds[1], 2);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  child.err = fds[0];
  return child;
}

// Whether this process may mount a tmpfs in a namespace of its own.
bool can_mount_tmpfs(const std::filesystem::path& at) {
  const std::string command = "unshare --user --map-root-user --mount sh -c 'mount -t tmpfs -o size=64k tmpfs \"" +
                              at.string() + "\"' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// An Anthropic request whose newest turn carries a tool output of `bytes` bytes that no
// other request has (so first-arrival recall stores each one).
std::string request_with_new_output(size_t n, size_t bytes) {
  std::string output;
  for (size_t i = 0; output.size() < bytes; ++i) {
    output += quarnex_proxy::recall_key_of(std::to_string(n) + "/" + std::to_string(i)) + (i % 4 == 3 ? "\\n" : " ");
  }
  const std::string body =
      R"({"model":"claude-sonnet-4-5","max_tokens":256,"messages":[{"role":"user","content":"Check the hashes."},)"
      R"({"role":"assistant","content":[{"type":"tool_use","id":"t1","name":"run","input":{"cmd":"sha"}}]},)"
      R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":")" +
      output + R"(","cache_control":{"type":"ephemeral"}}]}]})";
  return post_request("/v1/messages", body, {"anthropic-version: 2023-06-01"});
}

size_t occurrences(const std::string& text, std::string_view needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(FullDisk, RequestsGoThroughAndEachFailureIsReportedOnce) {
  TempDir dir;
  const std::filesystem::path mount = dir.path / "disk";
  std::filesystem::create_directories(mount);
  std::filesystem::create_directories(dir.path / "home");
  if (!can_mount_tmpfs(mount)) {
    GTEST_SKIP() << "cannot mount a tmpfs in a user and mount namespace here (unshare --user --mount failed), "
                    "so a full disk cannot be made without touching the machine's own disks";
  }
  MockUpstream upstream{[](UpstreamExchange& x) { x.write(json_response(200, OK_BODY)); }};
  const std::vector<std::string> argv = {"/usr/bin/env",
                                         "-i",
                                         "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                         "HOME=" + (dir.path / "home").string(),
                                         "XDG_CONFIG_HOME=" + (dir.path / "home").string(),
                                         "QUARNEX_PRESET=aggressive",
                                         "QUARNEX_DB_PATH=" + (mount / "quarnex.db").string(),
                                         "QUARNEX_CAPTURE_DIR=" + (mount / "capture").string(),
                                         "QUARNEX_FIRST_ARRIVAL_RECALL=1",
                                         "QUARNEX_ANTHROPIC_UPSTREAM=" + upstream.url(),
                                         "unshare",
                                         "--user",
                                         "--map-root-user",
                                         "--mount",
                                         "sh",
                                         "-c",
                                         SCRIPT,
                                         "sh",
                                         mount.string(),
                                         QUARNEX_BINARY};
  Child proxy = spawn(argv);
  ASSERT_GT(proxy.pid, 0);
  constexpr std::string_view LISTENING = "listening on http://127.0.0.1:";
  if (!proxy.read_until(LISTENING) || !proxy.read_until("\n")) {
    proxy.stop();
    FAIL() << "the proxy did not start:\n" << proxy.stderr_text;
  }
  const size_t at = proxy.stderr_text.find(LISTENING) + LISTENING.size();
  const auto port = static_cast<uint16_t>(std::stoi(proxy.stderr_text.substr(at)));

  // 40 requests of 16 KiB outputs, each kept for recall and captured before and after:
  // several times what the disk holds.
  constexpr size_t REQUESTS = 40;
  for (size_t i = 0; i < REQUESTS; ++i) {
    ClientResponse r = http_exchange(port, request_with_new_output(i, 16 << 10));
    EXPECT_EQ(r.status, 200u) << "request " << i << ": " << r.error;
  }
  // The proxy still answers from what it stored before the disk filled.
  ClientResponse stats = http_exchange(port, get_request("/quarnex/stats"));
  EXPECT_EQ(stats.status, 200u) << stats.body;
  EXPECT_EQ(proxy.stop(), 0) << proxy.stderr_text;
  EXPECT_EQ(upstream.received().size(), REQUESTS);

  const std::string& log = proxy.stderr_text;
  EXPECT_EQ(occurrences(log, "the disk is full"), 1u) << log;
  EXPECT_EQ(occurrences(log, "capture skipped: cannot write"), 1u) << log;
  // Nothing else went wrong, and no warning came twice.
  std::map<std::string, size_t> warnings;
  for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log.substr(start, end - start);
    if (line.find("warning:") != std::string::npos) ++warnings[line];
  }
  EXPECT_EQ(warnings.size(), 2u) << log;
  for (const auto& [line, count] : warnings) EXPECT_EQ(count, 1u) << line;
}

}  // namespace
}  // namespace proxy_test

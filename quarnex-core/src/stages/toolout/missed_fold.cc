/*
 * Builds and stores missed-fold telemetry. missed_fold_record turns a reason and a column of
 * values into one compact JSON line ending in a newline. append_missed_fold appends such a line to
 * MISSED_FOLDS_FILE under a directory. capture_dir gives the configured directory, read once.
 * Failures are only reported as warnings and never reach the caller.
 */
#include "stages/toolout/missed_fold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "config/runtime_config.h"
#include "diagnostics.h"
#include "json/print.h"
#include "json/value.h"
#include "text/utf8.h"

namespace quarnex_core::stages::toolout::templates {
namespace {

void report_failure(const std::filesystem::path& file, const std::string& why) {
  diagnostics::write_warning("missed-fold telemetry failed (" + text::to_valid_utf8(file.native()) + "): " + why);
}

}  // namespace

std::string missed_fold_record(std::string_view reason, const std::vector<std::string>& column) {
  json::Array sample;
  // Only the first MISSED_FOLD_SAMPLES values go into the sample, while "count" holds the full
  // column size. Values are made valid UTF-8 for the JSON text.
  for (size_t i = 0; i < column.size() && i < MISSED_FOLD_SAMPLES; ++i) {
    sample.emplace_back(text::to_valid_utf8(column[i]));
  }
  json::Object record;
  record.set("kind", json::Value("missed_fold"));
  record.set("reason", json::Value(reason));
  record.set("count", json::Value::number(static_cast<uint64_t>(column.size())));
  record.set("sample", json::Value(std::move(sample)));
  std::string line = json::to_compact(json::Value(std::move(record)));
  line += '\n';
  return line;
}

void append_missed_fold(const std::filesystem::path& dir, std::string_view record) {
  const std::filesystem::path file = dir / MISSED_FOLDS_FILE;
  // An empty dir puts the file in the current directory, with nothing to create.
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      report_failure(file, ec.message());
      return;
    }
  }
  // Mode 0666 is reduced by the process umask.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    report_failure(file, std::error_code(errno, std::system_category()).message());
    return;
  }
  // One write per record: with O_APPEND the kernel places the whole buffer at the end
  // of the file atomically with respect to other appenders.
  const ssize_t written = ::write(fd, record.data(), record.size());
  if (written < 0) {
    report_failure(file, std::error_code(errno, std::system_category()).message());
  } else if (static_cast<size_t>(written) != record.size()) {
    report_failure(file, "short write");
  }
  ::close(fd);
}

const std::optional<std::filesystem::path>& capture_dir() {
  // Computed on the first call only, so later changes to the runtime config are not seen. The
  // function-local static is initialised once even with concurrent first callers.
  static const std::optional<std::filesystem::path> dir = []() -> std::optional<std::filesystem::path> {
    const std::optional<std::filesystem::path>& configured = config::RuntimeConfig::get().capture_dir;
    if (!configured) return std::nullopt;
    return std::filesystem::path(text::to_valid_utf8(configured->native()));
  }();
  return dir;
}

}  // namespace quarnex_core::stages::toolout::templates

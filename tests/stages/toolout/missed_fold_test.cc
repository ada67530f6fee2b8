// Missed-fold records: which columns are recorded, the record's exact form, directory
// creation, failures that only warn, and whole lines under concurrent appends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stages/toolout/missed_fold.h"
#include "stages/toolout/template_collapse.h"

namespace quarnex_core::stages::toolout::templates {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Gives each test a fresh temporary directory in root_, which TearDown removes, so record files
// never carry over between tests.
class MissedFold : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a mutable string
    // passed through data(). The ASSERT stops the test if creation fails.
    std::string pattern = (fs::temp_directory_path() / "quarnex-missed-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing when removal fails.
    fs::remove_all(root_, ec);
  }
  // Reads the record file in dir line by line, with getline dropping each record's newline. A
  // missing file fails to open and gives an empty vector.
  std::vector<std::string> records(const fs::path& dir) const {
    std::ifstream in(dir / MISSED_FOLDS_FILE);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Renders the rows and appends their missed-fold records to `dir`, as the stage does.
  static std::string render_and_append(const Rows& rows, const fs::path& dir) {
    MissedFolds missed;
    std::string rendered = render_tuple_block(rows, &missed);
    for (const std::string& record : missed) append_missed_fold(dir, record);
    return rendered;
  }
  // Scratch directory for the current test, set in SetUp.
  fs::path root_;
};

// Wraps each value as a one-value row, giving a block with a single column.
Rows column_rows(const std::vector<std::string>& column) {
  Rows rows;
  for (const std::string& v : column) rows.push_back({v});
  return rows;
}

TEST_F(MissedFold, RecordsDateLikeColumnsThatDoNotFold) {
  struct Case {
    const char* name;
    std::vector<std::string> column;
    const char* want;  // nullptr: no record
  };
  // Expected records carry the reason, the count of values, and a sample of at most five. For
  // example, seven values give count 7 and the first five as the sample. A column with a value
  // that is not date-like, evenly stepped timestamps, or a constant column gives no record.
  const Case cases[] = {
      {"clock times",
       {"12:00:01", "12:00:07", "12:01:00"},
       R"({"kind":"missed_fold","reason":"unsupported_shape","count":3,"sample":["12:00:01","12:00:07","12:01:00"]})"},
      {"uneven timestamps",
       {"2024-01-01T00:00:00Z", "2024-01-01T00:00:05Z", "2024-01-01T00:00:07Z"},
       R"({"kind":"missed_fold","reason":"irregular_step","count":3,"sample":["2024-01-01T00:00:00Z","2024-01-01T00:00:05Z","2024-01-01T00:00:07Z"]})"},
      {"timestamps in two forms",
       {"2024-01-01T00:00:00Z", "2024-01-01 00:00:05Z", "2024-01-01T00:00:10Z"},
       R"({"kind":"missed_fold","reason":"irregular_step","count":3,"sample":["2024-01-01T00:00:00Z","2024-01-01 00:00:05Z","2024-01-01T00:00:10Z"]})"},
      {"sample keeps five",
       {"1/2", "1/3", "1/5", "2/9", "3/1", "4/4", "5/5"},
       R"({"kind":"missed_fold","reason":"unsupported_shape","count":7,"sample":["1/2","1/3","1/5","2/9","3/1"]})"},
      {"one value not date-like", {"12:00:01", "soon", "12:01:00"}, nullptr},
      {"even timestamps fold", {"2024-01-01T00:00:00Z", "2024-01-01T00:00:05Z", "2024-01-01T00:00:10Z"}, nullptr},
      {"constant column folds", {"12:00", "12:00", "12:00"}, nullptr},
  };
  for (const Case& c : cases) {
    // Case names contain spaces and become directory names; the extra "nested" level means
    // append_missed_fold has to create more than one directory.
    const fs::path dir = root_ / c.name / "nested";
    MissedFolds missed;
    render_tuple_block(column_rows(c.column), &missed);
    if (c.want == nullptr) {
      EXPECT_TRUE(missed.empty()) << c.name;
    } else {
      // The in-memory record ends with a newline, which records() strips when reading the file
      // back.
      EXPECT_EQ(missed, MissedFolds{std::string(c.want) + "\n"}) << c.name;
    }
    for (const std::string& record : missed) append_missed_fold(dir, record);
    const std::vector<std::string> got = records(dir);
    if (c.want == nullptr) {
      EXPECT_TRUE(got.empty()) << c.name;
    } else {
      EXPECT_EQ(got, std::vector<std::string>{c.want}) << c.name;
    }
  }
}

// In the first block only the clock-time column fails to fold, giving one record. The second block
// has two such columns, adding two for three in total.
TEST_F(MissedFold, OneRecordPerUnfoldedColumn) {
  render_and_append({{"1", "10:00", "a"}, {"2", "10:07", "b"}, {"3", "11:00", "c"}}, root_);
  EXPECT_EQ(records(root_).size(), 1u);
  render_and_append({{"10:00", "1:2"}, {"10:07", "1:3"}, {"11:00", "1:9"}}, root_);
  EXPECT_EQ(records(root_).size(), 3u);
}

TEST_F(MissedFold, FailureWarnsAndRenderingGoesOn) {
  // A regular file where a directory is needed, so creating blocker/dir fails.
  const fs::path blocker = root_ / "file";
  std::ofstream(blocker) << "x";
  // The failure is only reported on stderr, so the test captures it there and checks separately
  // that rendering is unaffected.
  testing::internal::CaptureStderr();
  const std::string rendered = render_and_append(column_rows({"12:00:01", "12:00:07", "12:01:00"}), blocker / "dir");
  const std::string err = testing::internal::GetCapturedStderr();
  // The clock times still render as plain tuples, as they would if the append had worked.
  EXPECT_EQ(rendered, "(12:00:01) (12:00:07) (12:01:00)");
  const std::string want_prefix =
      "quarnex: missed-fold telemetry failed (" + (blocker / "dir" / MISSED_FOLDS_FILE).string() + "): ";
  // rfind with position 0 returns 0 only when err starts with the prefix. The system error text
  // after it is not checked, apart from the final newline.
  EXPECT_EQ(err.rfind(want_prefix, 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
}

TEST_F(MissedFold, InvalidUtf8InASampleStaysValidJson) {
  // The 0xff byte is not valid UTF-8. The expected line shows it replaced by the three bytes of
  // the Unicode replacement character, while the embedded quotes are escaped.
  append_missed_fold(root_, missed_fold_record("unsupported_shape", {"1:2\xff", "\"q\""}));
  EXPECT_EQ(records(root_),
            std::vector<std::string>{R"({"kind":"missed_fold","reason":"unsupported_shape","count":2,"sample":["1:2)"
                                     "\xEF\xBF\xBD"
                                     R"(","\"q\""]})"});
}

// Eight threads each append 50 records to one file. Each thread's value has its own letter and
// length (200 + t), so an interleaved or torn write shows up as a line that no longer matches its
// letter's record.
TEST_F(MissedFold, ConcurrentAppendsKeepWholeLines) {
  constexpr int THREADS = 8;
  constexpr int EACH = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([this, t] {
      const std::string value = std::string(200 + t, static_cast<char>('a' + t)) + " 1:2";
      for (int i = 0; i < EACH; ++i) append_missed_fold(root_, missed_fold_record("unsupported_shape", {value}));
    });
  }
  for (std::thread& th : threads) th.join();
  const std::vector<std::string> got = records(root_);
  // Exactly 400 lines means no record was lost or split across lines.
  ASSERT_EQ(got.size(), static_cast<size_t>(THREADS * EACH));
  for (const std::string& line : got) {
    // The first sample value starts right after the opening bracket and quote. Its first
    // character, 'a' + t, identifies the thread, from which the whole expected record is rebuilt.
    const size_t open = line.find("[\"");
    ASSERT_NE(open, std::string::npos) << line;
    const char c = line[open + 2];
    // missed_fold_record includes the trailing newline, hence line + "\n".
    EXPECT_EQ(line + "\n", missed_fold_record("unsupported_shape", {std::string(200 + (c - 'a'), c) + " 1:2"}));
  }
}

}  // namespace
}  // namespace quarnex_core::stages::toolout::templates

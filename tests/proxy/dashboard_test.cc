// The dashboard and the proxy's own pages, against a real proxy that has served a few
// requests: the page rendered by headless Chromium shows what the database holds (and
// a screenshot is kept as a test artefact), values from clients are shown as text and
// never as markup, the page fetches nothing beyond its own origin, the pages need the
// token when the proxy is bound beyond loopback, and recall answers from the store
// only.
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "content_digest.h"
#include "proxy_harness.h"
#include "temp_dir.h"

namespace proxy_test {
namespace {

using quarnex_core::Provider;

constexpr const char* CHROMIUM = "/usr/bin/chromium";
constexpr std::string_view OK_BODY = R"({"id":"r","object":"chat.completion"})";
// A model name a client may send; the page must show it as text.
constexpr std::string_view HOSTILE_MODEL = R"(<img src=x onerror=alert(1)>&"x)";

quarnex_proxy::ProxyConfig pointed_at(const MockUpstream& upstream) {
  quarnex_proxy::ProxyConfig c = test_proxy_config();
  for (Provider p : {Provider::OpenAi, Provider::Anthropic, Provider::Google}) {
    c.upstream(p) = quarnex_proxy::parse_upstream_url(upstream.url()).value();
  }
  return c;
}

// Standard output of `command` (standard error dropped), and its exit status.
std::pair<int, std::string> run_command(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {-1, out};
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int raw = ::pclose(pipe);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

// Headless Chromium with a fresh profile and no traffic of its own; every request to
// a host other than loopback goes to `spy_port`, so a test can see that none was made.
std::string chromium(const std::filesystem::path& profile, uint16_t spy_port, const std::string& action,
                     const std::string& url) {
  return std::string("timeout 120 ") + CHROMIUM +
         " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking"
         " --disable-component-update --disable-sync --disable-extensions --no-pings --disable-domain-reliability"
         " --disable-client-side-phishing-detection --disable-default-apps --disable-breakpad"
         " --disable-features=NetworkTimeServiceQuerying,OptimizationHints,MediaRouter,Translate --user-data-dir='" +
         profile.string() + "' --proxy-server=http://127.0.0.1:" + std::to_string(spy_port) +
         " --virtual-time-budget=10000 --window-size=1100,1400 " + action + " '" + url + "'";
}

std::string html_unescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},  {"&gt;", ">"},   {"&quot;", "\""},
                                                          {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
  for (const auto& [entity, ch] : entities) {
    for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), ch);
  }
  return text;
}

// The text of the element with `id` (no child elements).
std::string element_text(const std::string& dom, const std::string& id) {
  std::smatch m;
  if (!std::regex_search(dom, m, std::regex("id=\"" + id + "\"[^>]*>([^<]*)<"))) return "(missing)";
  return html_unescaped(m[1]);
}

// The data rows of the table with `id`: the text of each cell.
std::vector<std::vector<std::string>> table_rows(const std::string& dom, const std::string& id) {
  std::vector<std::vector<std::string>> rows;
  std::smatch m;
  if (!std::regex_search(dom, m, std::regex("<table id=\"" + id + "\">([\\s\\S]*?)</table>"))) return rows;
  const std::string table = m[1];
  const std::regex row("<tr>([\\s\\S]*?)</tr>");
  const std::regex cell("<td[^>]*>([^<]*)</td>");
  for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator(); ++r) {
    const std::string inner = (*r)[1];
    std::vector<std::string> cells;
    for (auto c = std::sregex_iterator(inner.begin(), inner.end(), cell); c != std::sregex_iterator(); ++c) {
      cells.push_back(html_unescaped((*c)[1]));
    }
    if (!cells.empty()) rows.push_back(std::move(cells));
  }
  return rows;
}

struct Named {
  uint64_t requests = 0;
  uint64_t saved = 0;
};

// What the database holds, read with SQL of the test's own rather than the store's.
struct DatabaseTruth {
  uint64_t requests = 0;
  uint64_t saved = 0;
  std::map<std::string, Named> models;
  std::map<std::string, Named> stages;
};

DatabaseTruth read_truth(const std::filesystem::path& db_path) {
  DatabaseTruth truth;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return truth;
  }
  auto each = [db](const char* sql, auto&& on_row) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) on_row(stmt);
    }
    sqlite3_finalize(stmt);
  };
  auto text = [](sqlite3_stmt* s, int i) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
  };
  auto count = [](sqlite3_stmt* s, int i) { return static_cast<uint64_t>(sqlite3_column_int64(s, i)); };
  each("SELECT COUNT(*), TOTAL(MAX(tokens_before - tokens_after, 0)) FROM requests", [&](sqlite3_stmt* s) {
    truth.requests = count(s, 0);
    truth.saved = count(s, 1);
  });
  each("SELECT model, COUNT(*), TOTAL(MAX(tokens_before - tokens_after, 0)) FROM requests GROUP BY model",
       [&](sqlite3_stmt* s) {
         truth.models[text(s, 0)] = {count(s, 1), count(s, 2)};
       });
  each("SELECT stage, COUNT(*), TOTAL(saved) FROM request_stages GROUP BY stage", [&](sqlite3_stmt* s) {
    truth.stages[text(s, 0)] = {count(s, 1), count(s, 2)};
  });
  sqlite3_close(db);
  return truth;
}

// A proxy with a database that has served requests of every provider, one of them with
// a model name full of markup, and a forwarded one.
struct ServedProxy {
  TempDir dir;
  MockUpstream upstream{[](UpstreamExchange& x) { x.write(json_response(200, OK_BODY)); }};
  std::shared_ptr<quarnex_proxy::ProxyStore> store;
  std::unique_ptr<RunningProxy> proxy;
  size_t rows = 0;

  // `adjust` changes the settings of a loopback proxy pointed at the mock.
  explicit ServedProxy(const std::function<void(quarnex_proxy::ProxyConfig&)>& adjust = {}) {
    quarnex_proxy::ProxyConfig config = pointed_at(upstream);
    if (adjust) adjust(config);
    quarnex_proxy::CompressionSettings settings = test_compression();
    store = quarnex_proxy::ProxyStore::open(dir.path / "q.db", true, {});
    settings.store = store;
    proxy = std::make_unique<RunningProxy>(std::move(config), settings);
  }

  void serve() {
    std::string hostile = openai_chat_body(false);
    hostile.replace(hostile.find("gpt-4o"), 6, R"(<img src=x onerror=alert(1)>&\"x)");
    const std::string requests[] = {
        post_request("/v1/chat/completions", openai_chat_body(false)),
        post_request("/v1/chat/completions", openai_chat_body(false)),
        post_request("/v1/messages", anthropic_messages_body(false), {"anthropic-version: 2023-06-01"}),
        post_request("/v1beta/models/gemini-2.5-flash:generateContent", google_generate_body()),
        post_request("/v1/chat/completions", hostile),
        get_request("/v1/models"),
    };
    for (const std::string& r : requests) ASSERT_EQ(http_exchange(proxy->port(), r).status, 200u);
    rows = std::size(requests);
    // Rows are written on a worker after each response.
    for (int i = 0; i < 2000 && store->recent(100).size() < rows; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(store->recent(100).size(), rows);
  }
};

TEST(Dashboard, RenderedInChromiumItShowsWhatTheDatabaseHolds) {
  ASSERT_TRUE(std::filesystem::exists(CHROMIUM)) << "Debian's chromium is needed; run scripts/bootstrap.sh";
  ServedProxy served;
  ASSERT_NO_FATAL_FAILURE(served.serve());

  MockUpstream spy{[](UpstreamExchange& x) { x.write(json_response(502, "{}")); }};
  TempDir profile;
  const std::string url = "http://127.0.0.1:" + std::to_string(served.proxy->port()) + "/quarnex/";
  const auto [status, dom] = run_command(chromium(profile.path, spy.port(), "--dump-dom", url));
  ASSERT_EQ(status, 0) << dom;
  ASSERT_NE(dom.find("data-loaded=\"1\""), std::string::npos) << "the page never rendered its data:\n" << dom;
  // Read after the browser ran: whatever it may have sent through the proxy is counted.
  const DatabaseTruth truth = read_truth(served.dir.path / "q.db");
  ASSERT_EQ(truth.requests, served.rows) << "the browser sent requests of its own through the proxy";
  ASSERT_GT(truth.saved, 0u);
  ASSERT_FALSE(truth.stages.empty());

  EXPECT_EQ(element_text(dom, "all-requests"), std::to_string(truth.requests));
  EXPECT_EQ(element_text(dom, "all-saved"), std::to_string(truth.saved));

  const auto models = table_rows(dom, "models");
  EXPECT_EQ(models.size(), std::min<size_t>(truth.models.size(), 5));
  for (const auto& row : models) {
    ASSERT_EQ(row.size(), 3u);
    const std::string name = row[0] == "(unknown)" ? "" : row[0];
    ASSERT_TRUE(truth.models.count(name)) << "model row not in the database: " << row[0];
    EXPECT_EQ(row[1], std::to_string(truth.models.at(name).requests)) << name;
    EXPECT_EQ(row[2], std::to_string(truth.models.at(name).saved)) << name;
  }
  const auto stages = table_rows(dom, "stages");
  EXPECT_EQ(stages.size(), std::min<size_t>(truth.stages.size(), 5));
  for (const auto& row : stages) {
    ASSERT_EQ(row.size(), 3u);
    ASSERT_TRUE(truth.stages.count(row[0])) << "stage row not in the database: " << row[0];
    EXPECT_EQ(row[1], std::to_string(truth.stages.at(row[0]).requests)) << row[0];
    EXPECT_EQ(row[2], std::to_string(truth.stages.at(row[0]).saved)) << row[0];
  }
  const auto recent = table_rows(dom, "recent");
  EXPECT_EQ(recent.size(), served.rows);
  uint64_t recent_saved = 0;
  for (const auto& row : recent) {
    ASSERT_EQ(row.size(), 10u);
    recent_saved += std::stoull(row[6]);
  }
  EXPECT_EQ(recent_saved, truth.saved);

  // The model name with markup is shown as its own text, and made no element.
  EXPECT_TRUE(truth.models.count(std::string(HOSTILE_MODEL)));
  bool shown = false;
  for (const auto& row : models) shown = shown || row[0] == HOSTILE_MODEL;
  EXPECT_TRUE(shown) << "the model name with markup is not in the model table";
  EXPECT_EQ(dom.find("<img"), std::string::npos);
  EXPECT_EQ(dom.find("onerror=\""), std::string::npos);
  // The chart drew a bar for the requests just served.
  EXPECT_NE(dom.find("<rect"), std::string::npos);
  // Nothing was fetched from anywhere but the proxy, apart from the browser's own
  // update and clock services, which these flags do not all silence.
  for (const ReceivedRequest& r : spy.received()) {
    std::string host = r.target.starts_with("http://") ? r.target.substr(7) : r.target;
    host = host.substr(0, host.find_first_of(":/"));
    const bool browser_own =
        host == "update.googleapis.com" || host == "clients2.google.com" || host == "accounts.google.com";
    if (!browser_own) ADD_FAILURE() << "the page fetched " << r.target;
  }

  const std::filesystem::path artefacts = std::filesystem::path(QUARNEX_TEST_ARTEFACT_DIR);
  std::filesystem::create_directories(artefacts);
  const std::filesystem::path shot = artefacts / "dashboard.png";
  std::filesystem::remove(shot);
  TempDir profile2;
  const auto [shot_status, ignored] =
      run_command(chromium(profile2.path, spy.port(), "--screenshot='" + shot.string() + "'", url));
  EXPECT_EQ(shot_status, 0);
  std::ifstream png(shot, std::ios::binary);
  char magic[8] = {};
  png.read(magic, sizeof magic);
  EXPECT_EQ(std::string(magic, 8), "\x89PNG\r\n\x1a\n") << shot;
  std::cout << "dashboard screenshot: " << shot.string() << std::endl;
}

// What the page names beyond its own origin: only the SVG namespace, which
// createElementNS takes as an identifier and never fetches. No element loads anything.
TEST(Dashboard, ThePageFetchesNothingBeyondItsOwnOrigin) {
  ServedProxy served;
  ClientResponse r = http_exchange(served.proxy->port(), get_request("/quarnex/"));
  ASSERT_EQ(r.status, 200u);
  EXPECT_EQ(r.headers["content-type"], "text/html; charset=utf-8");
  const std::string& html = r.body;
  ASSERT_NE(html.find("/quarnex/api/summary"), std::string::npos);
  for (size_t at = html.find("//"); at != std::string::npos; at = html.find("//", at + 2)) {
    const size_t start = html.find_last_of(" \"'(=\n", at) + 1;
    const size_t end = html.find_first_of(" \"'()<>\n", at);
    const std::string url = html.substr(start, end - start);
    EXPECT_EQ(url, "http://www.w3.org/2000/svg") << "a URL or protocol-relative path in the page: " << url;
    const size_t line = html.rfind('\n', at);
    EXPECT_NE(html.substr(line, at - line).find("SVG_NS"), std::string::npos) << url;
  }
  // The one link: an empty icon inline, so the browser asks for no /favicon.ico.
  EXPECT_EQ(html.find("href="), html.find(R"(<link rel="icon" href="data:,">)") + 17);
  EXPECT_EQ(html.find("href=", html.find("href=") + 1), std::string::npos);
  for (const char* loader : {"src=", "url(", "@import", "<iframe", "<img", "<object", "<embed", "import(",
                             "XMLHttpRequest", "WebSocket", "EventSource", "sendBeacon"}) {
    EXPECT_EQ(html.find(loader), std::string::npos) << loader;
  }
  // Every fetch is to one of the proxy's own absolute paths.
  const std::regex fetch_call(R"(fetch\(([^,)]*))");
  for (auto m = std::sregex_iterator(html.begin(), html.end(), fetch_call); m != std::sregex_iterator(); ++m) {
    EXPECT_EQ((*m)[1], "u") << "fetch of something other than the listed paths";
  }
  // And the browser is told so.
  const std::string& csp = r.headers["content-security-policy"];
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("connect-src 'self'"), std::string::npos) << csp;
}

TEST(Dashboard, BeyondLoopbackThePagesNeedTheToken) {
  constexpr std::string_view TOKEN = "s3cret token/+";
  const std::string key = quarnex_proxy::recall_key_of("stored output");
  struct Setup {
    const char* name;
    const char* host;
    std::optional<std::string> token;
  };
  struct Case {
    std::string target;
    std::vector<std::string> headers;
    unsigned remote_with_token;     // bound to 0.0.0.0 with a token set
    unsigned remote_without_token;  // bound to 0.0.0.0, no token
    unsigned loopback;              // bound to 127.0.0.1, no token
  };
  const std::string bearer = "Authorization: Bearer " + std::string(TOKEN);
  const std::string in_query = "?token=s3cret%20token%2F%2B";
  const Case cases[] = {
      {"/quarnex/", {}, 401, 403, 200},
      {"/quarnex/", {bearer}, 200, 403, 200},
      {"/quarnex/", {"Authorization: Bearer s3cret token/"}, 401, 403, 200},
      {"/quarnex/", {"Authorization: Bearer s3cret token/++"}, 401, 403, 200},
      {"/quarnex/", {"Authorization: Basic czNjcmV0"}, 401, 403, 200},
      {"/quarnex/" + in_query, {}, 200, 403, 200},
      {"/quarnex/?token=wrong", {}, 401, 403, 200},
      {"/quarnex/api/summary", {}, 401, 403, 200},
      {"/quarnex/api/summary", {bearer}, 200, 403, 200},
      {"/quarnex/api/recent", {}, 401, 403, 200},
      {"/quarnex/api/recent", {"authorization: bearer " + std::string(TOKEN)}, 200, 403, 200},
      {"/quarnex/stats", {}, 401, 403, 200},
      {"/quarnex/stats", {bearer}, 200, 403, 200},
      {"/quarnex/recall/" + key, {}, 401, 403, 200},
      {"/quarnex/recall/" + key + in_query, {}, 200, 403, 200},
      {"/quarnex/no-such-page", {}, 401, 403, 404},
      {"/quarnex/health", {}, 200, 200, 200},  // health stays open
  };
  const Setup setups[] = {
      {"remote with a token", "0.0.0.0", std::string(TOKEN)},
      {"remote without a token", "0.0.0.0", std::nullopt},
      {"loopback", "127.0.0.1", std::nullopt},
  };
  for (size_t s = 0; s < std::size(setups); ++s) {
    SCOPED_TRACE(setups[s].name);
    ServedProxy served([&](quarnex_proxy::ProxyConfig& config) {
      config.bind.host = setups[s].host;
      config.allow_remote = true;
      config.access_token = setups[s].token;
    });
    ASSERT_TRUE(served.store->put_recall(key, "stored output", {}, quarnex_proxy::unix_now_ms()));
    for (const Case& c : cases) {
      const unsigned want = s == 0 ? c.remote_with_token : s == 1 ? c.remote_without_token : c.loopback;
      ClientResponse r = http_exchange(served.proxy->port(), get_request(c.target, c.headers));
      EXPECT_EQ(r.status, want) << c.target << (c.headers.empty() ? "" : " with " + c.headers[0]);
      if (r.status == 403) {
        EXPECT_NE(r.body.find("QUARNEX_PROXY_TOKEN"), std::string::npos) << r.body;
      }
      if (r.status == 401) {
        EXPECT_EQ(r.headers["www-authenticate"], R"(Bearer realm="quarnex")");
      }
      EXPECT_EQ(r.body.find("s3cret"), std::string::npos) << r.body;
    }
    for (const std::string& line : served.proxy->log_lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
}

// On loopback the pages are open to requests for a loopback name only: a site that
// points its own name at 127.0.0.1 (DNS rebinding) sends its name as the Host.
TEST(Dashboard, OnLoopbackOnlyLoopbackHostsAreAnswered) {
  ServedProxy loopback;
  ServedProxy remote([](quarnex_proxy::ProxyConfig& config) {
    config.bind.host = "0.0.0.0";
    config.allow_remote = true;
    config.access_token = "tok";
  });
  struct Case {
    std::string host_line;  // empty: no Host header
    unsigned loopback;
    unsigned remote_with_token;
  };
  const Case cases[] = {
      {"Host: localhost", 200, 200},
      {"Host: localhost:8787", 200, 200},
      {"Host: 127.0.0.1:8787", 200, 200},
      {"Host: 127.0.0.9", 200, 200},
      {"Host: [::1]:8787", 200, 200},
      {"Host: evil.example", 403, 200},
      {"Host: evil.example:8787", 403, 200},
      {"Host: 127.0.0.1.evil.example", 403, 200},
      {"Host: localhost.evil.example", 403, 200},
      {"Host: [::1", 403, 200},
      {"Host: 10.0.0.1", 403, 200},
      {"", 403, 200},
  };
  for (const Case& c : cases) {
    const std::string head = c.host_line.empty() ? "" : c.host_line + "\r\n";
    const std::string raw = "GET /quarnex/stats HTTP/1.1\r\n" + head + "\r\n";
    EXPECT_EQ(http_exchange(loopback.proxy->port(), raw).status, c.loopback) << c.host_line;
    const std::string with_token = "GET /quarnex/stats HTTP/1.1\r\n" + head + "Authorization: Bearer tok\r\n\r\n";
    EXPECT_EQ(http_exchange(remote.proxy->port(), with_token).status, c.remote_with_token) << c.host_line;
  }
}

TEST(Dashboard, RecallAnswersFromTheStoreOnly) {
  ServedProxy served;
  const std::string text = "full output\nline two <b>not markup</b>";
  const std::string key = quarnex_proxy::recall_key_of(text);
  const std::string old_text = "an expired output";
  const int64_t now = quarnex_proxy::unix_now_ms();
  ASSERT_TRUE(served.store->put_recall(key, text, {}, now));
  ASSERT_TRUE(served.store->put_recall(quarnex_proxy::recall_key_of(old_text), old_text, {}, now - 3'601'000));
  struct Case {
    std::string target;
    unsigned status;
    std::string body;  // a part of it
  };
  const Case cases[] = {
      {"/quarnex/recall/" + key, 200, text},
      {"/quarnex/recall/" + quarnex_proxy::recall_key_of("never stored"), 404, "unknown recall key"},
      {"/quarnex/recall/" + quarnex_proxy::recall_key_of(old_text), 404, "expired"},
      {"/quarnex/recall/" + key.substr(0, 21), 400, "not a recall key"},
      {"/quarnex/recall/" + key + "0", 400, "not a recall key"},
      {"/quarnex/recall/QX" + key.substr(2), 400, "not a recall key"},
      {"/quarnex/recall/../../../etc/passwd", 400, "not a recall key"},
      {"/quarnex/recall/..%2F..%2Fetc%2Fpasswd", 400, "not a recall key"},
      {"/quarnex/recall/", 400, "not a recall key"},
  };
  for (const Case& c : cases) {
    ClientResponse r = http_exchange(served.proxy->port(), get_request(c.target));
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_NE(r.body.find(c.body), std::string::npos) << c.target << ": " << r.body;
  }
  ClientResponse found = http_exchange(served.proxy->port(), get_request("/quarnex/recall/" + key));
  EXPECT_EQ(found.body, text);
  EXPECT_EQ(found.headers["content-type"], "text/plain; charset=utf-8");
  EXPECT_EQ(found.headers["x-content-type-options"], "nosniff");
  ClientResponse post = http_exchange(served.proxy->port(), post_request("/quarnex/recall/" + key, ""));
  EXPECT_EQ(post.status, 405u);
}

// /quarnex/stats is what `quarnex stats --json` prints for the same database.
TEST(Dashboard, StatsAreWhatTheStatsCommandPrints) {
  ServedProxy served;
  ASSERT_NO_FATAL_FAILURE(served.serve());
  ClientResponse r = http_exchange(served.proxy->port(), get_request("/quarnex/stats"));
  ASSERT_EQ(r.status, 200u);
  const auto [status, printed] = run_command("QUARNEX_DB_PATH='" + (served.dir.path / "q.db").string() + "' '" +
                                             QUARNEX_BINARY + "' stats --json");
  ASSERT_EQ(status, 0);
  EXPECT_EQ(r.body, printed);
  EXPECT_NE(r.body.find(R"("all":{"requests":6,)"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace proxy_test

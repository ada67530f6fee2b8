/*
 * Implements the `quarnex proxy` subcommand. It builds a ProxyConfig from the runtime
 * configuration and the configuration file, then lets command-line flags override it.
 * parse_proxy_args walks the arguments once and looks each one up in a static flag table; each
 * entry checks its value and writes it into ProxyOptions, and parsing stops at the first error or
 * at -h/--help. run_proxy_command then assembles the compression settings (preset, output pins,
 * optional savings store and capture store). It binds the listening socket before printing any
 * address, then blocks in the server's run loop until a signal stops it.
 */
#include "proxy_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>

#include "config/config_file.h"
#include "config/dense_config.h"
#include "config/runtime_config.h"
#include "server.h"

namespace quarnex_cli {
namespace {

using quarnex_core::Provider;
using quarnex_proxy::Millis;
using quarnex_proxy::ProxyConfig;

// What conversation texts were sent as, so later turns send the same bytes.
constexpr size_t PIN_ENTRIES = 100'000;
// Byte budget of the pin table: 128 << 20 = 134,217,728 bytes (128 MiB), handed to OutputPins
// together with PIN_ENTRIES in run_proxy_command.
constexpr size_t PIN_BYTES = size_t{128} << 20;

// Written to stdout for -h/--help, and to stderr after a usage error.
constexpr std::string_view HELP =
    "usage: quarnex proxy [--bind HOST:PORT] [--preset NAME] [options]\n"
    "\n"
    "Runs a local HTTP proxy in front of the OpenAI, Anthropic and Google APIs: request\n"
    "bodies of chat and generate calls are compressed, everything else is forwarded as\n"
    "sent. Point a tool's base URL at it (see README). Stops on SIGINT or SIGTERM after\n"
    "open requests finish. A text sent once goes out with the same bytes in every later\n"
    "request, so prompt caches keep hitting. Each request adds a row to the savings log\n"
    "in the database at db_path (QUARNEX_DB_PATH; see `quarnex stats`); with\n"
    "first_arrival_recall on, new tool outputs are kept there for `quarnex recall`.\n"
    "With capture_dir set, the bodies before and after go to capture_dir/proxy\n"
    "(capture_max_mb; see `quarnex show`). The dashboard is at /quarnex/ on the\n"
    "listening address; beyond loopback it needs the token in QUARNEX_PROXY_TOKEN.\n"
    "\n"
    "options:\n"
    "  --bind HOST:PORT          listening address (default 127.0.0.1:8787; QUARNEX_BIND, bind)\n"
    "  --allow-remote            allow a listening address other machines can reach\n"
    "  --preset NAME             compress with this preset; default: QUARNEX_PRESET or the\n"
    "                            configuration file, resolved per request\n"
    "  --openai-upstream URL     default https://api.openai.com (QUARNEX_OPENAI_UPSTREAM)\n"
    "  --anthropic-upstream URL  default https://api.anthropic.com (QUARNEX_ANTHROPIC_UPSTREAM)\n"
    "  --google-upstream URL     default https://generativelanguage.googleapis.com\n"
    "                            (QUARNEX_GOOGLE_UPSTREAM)\n"
    "  --upstream-proxy URL      reach upstreams through this HTTP proxy (QUARNEX_UPSTREAM_PROXY)\n"
    "  --ca-file PATH            trust this CA file besides the system store\n"
    "                            (QUARNEX_UPSTREAM_CA_FILE)\n"
    "  --max-body-bytes N        larger requests are refused with 413 (default 64 MiB)\n"
    "  --max-compress-bytes N    larger bodies are forwarded unchanged (default 8 MiB)\n"
    "  --upstream-timeout SECS   wait for response headers and between body reads (default 600)\n"
    "  --connect-timeout SECS    TCP connect and TLS handshake (default 10)\n"
    "  --header-timeout SECS     a client's request head, and idle keep-alive (default 30)\n"
    "  --drain-timeout SECS      time open requests get at shutdown (default 10)\n"
    "  --io-threads N            network threads (default 2)\n"
    "  --workers N               compression threads (default 2)\n"
    "  -h, --help                show this help\n"
    "\n"
    "exit status: 0 after a shutdown by signal, 1 when it cannot start, 2 usage error\n";

// Accepts only the whole text as an unsigned decimal. For "12x", parsing stops early and fails the
// end check; a sign or leading space fails from_chars; a value beyond uint64_t gives
// result_out_of_range; empty text is refused outright.
std::optional<uint64_t> parse_count(std::string_view text) {
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// Fractional seconds are allowed and rounded up to whole milliseconds, so a positive value never
// becomes 0 ms.
std::optional<Millis> parse_seconds(const std::string& text) {
  try {
    size_t used = 0;
    double seconds = std::stod(text, &used);
    // A used count short of the size rejects trailing text such as "10s". Non-finite results such
    // as "inf" or "nan" are refused, as are values of zero or below and anything above 604,800
    // seconds (7 days).
    if (used != text.size() || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400 * 7) return std::nullopt;
    // ceil keeps tiny values positive: "0.0001" is 0.1 ms, which becomes 1 ms, while "2.5" becomes
    // 2500 ms.
    return Millis(static_cast<int64_t>(std::ceil(seconds * 1000)));
  } catch (...) {
    return std::nullopt;
  }
}

// One flag: its name and how its value changes the options; an error text on failure.
struct Flag {
  // Matched exactly against the argument, or against its part before '=' for "--name=value" forms.
  std::string_view name;
  // When true, the value comes from "=VALUE" or from the next argument; when false, any "=..."
  // suffix is a usage error.
  bool takes_value;
  // Returns nullopt on success, or an error text that parse_proxy_args prefixes with the flag
  // name.
  std::function<std::optional<std::string>(ProxyOptions&, const std::string&)> apply;
};

// On a bad URL, returns the parser's full error text and leaves the configured upstream for that
// provider unchanged.
std::optional<std::string> set_upstream(ProxyConfig& c, Provider p, const std::string& v) {
  auto url = quarnex_proxy::parse_upstream_url(v);
  if (!url.ok()) return url.error().full();
  c.upstream(p) = std::move(url).value();
  return std::nullopt;
}

// Builds an apply function bound to one ProxyConfig member. The inclusive range check runs on the
// uint64_t before the cast to T, so the max given must fit in T.
template <class T>
auto set_count(T ProxyConfig::*field, uint64_t min, uint64_t max) {
  return [=](ProxyOptions& o, const std::string& v) -> std::optional<std::string> {
    auto n = parse_count(v);
    // For "--io-threads 0", this yields "expected a whole number from 1 to 64", shown as
    // "--io-threads: expected a whole number from 1 to 64".
    if (!n || *n < min || *n > max)
      return "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    o.config.*field = static_cast<T>(*n);
    return std::nullopt;
  };
}

// Same pattern as set_count for duration fields, with parse_seconds doing the validation.
auto set_millis(Millis ProxyConfig::*field) {
  return [=](ProxyOptions& o, const std::string& v) -> std::optional<std::string> {
    auto ms = parse_seconds(v);
    if (!ms) return std::string("expected a positive number of seconds");
    o.config.*field = *ms;
    return std::nullopt;
  };
}

// A function-local static, built once on the first call; lookups in parse_proxy_args scan it
// linearly by exact name.
const std::vector<Flag>& flags() {
  static const std::vector<Flag> FLAGS = {
      {"--bind", true,
       [](ProxyOptions& o, const std::string& v) -> std::optional<std::string> {
         auto hp = quarnex_proxy::parse_host_port(v);
         if (!hp.ok()) return hp.error().full();
         o.config.bind = std::move(hp).value();
         return std::nullopt;
       }},
      {"--allow-remote", false,
       [](ProxyOptions& o, const std::string&) -> std::optional<std::string> {
         o.config.allow_remote = true;
         return std::nullopt;
       }},
      {"--preset", true,
       [](ProxyOptions& o, const std::string& v) -> std::optional<std::string> {
         // Only the name is stored; run_proxy_command looks the preset up again by this name when
         // it builds the compression settings.
         if (!quarnex_core::config::DenseConfig::preset(v)) return "unknown preset '" + v + "'";
         o.preset = v;
         return std::nullopt;
       }},
      {"--openai-upstream", true,
       [](ProxyOptions& o, const std::string& v) { return set_upstream(o.config, Provider::OpenAi, v); }},
      {"--anthropic-upstream", true,
       [](ProxyOptions& o, const std::string& v) { return set_upstream(o.config, Provider::Anthropic, v); }},
      {"--google-upstream", true,
       [](ProxyOptions& o, const std::string& v) { return set_upstream(o.config, Provider::Google, v); }},
      {"--upstream-proxy", true,
       [](ProxyOptions& o, const std::string& v) -> std::optional<std::string> {
         auto hp = quarnex_proxy::parse_upstream_proxy(v);
         if (!hp.ok()) return hp.error().full();
         o.config.upstream_proxy = std::move(hp).value();
         return std::nullopt;
       }},
      {"--ca-file", true,
       [](ProxyOptions& o, const std::string& v) -> std::optional<std::string> {
         // Stored as given; nothing here checks that the file exists.
         o.config.ca_file = v;
         return std::nullopt;
       }},
      {"--max-body-bytes", true, set_count(&ProxyConfig::max_body_bytes, 1, uint64_t{1} << 40)},
      {"--max-compress-bytes", true, set_count(&ProxyConfig::max_compress_bytes, 0, uint64_t{1} << 40)},
      {"--upstream-timeout", true, set_millis(&ProxyConfig::upstream_timeout)},
      {"--connect-timeout", true, set_millis(&ProxyConfig::connect_timeout)},
      {"--header-timeout", true, set_millis(&ProxyConfig::header_timeout)},
      {"--drain-timeout", true, set_millis(&ProxyConfig::drain_timeout)},
      {"--io-threads", true, set_count(&ProxyConfig::io_threads, 1, 64)},
      {"--workers", true, set_count(&ProxyConfig::compress_threads, 1, 64)},
  };
  return FLAGS;
}

}  // namespace

// Flags apply left to right onto `base`, so a repeated flag keeps its last value. The first
// failing argument ends parsing. -h is honoured only when no earlier argument failed and it was
// not consumed as another flag's value.
ParsedProxyArgs parse_proxy_args(std::span<const std::string> args, ProxyConfig base) {
  ProxyOptions options{std::move(base), std::nullopt};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") return HelpRequested{};
    size_t eq = arg.find('=');
    std::string name = arg.starts_with("--") && eq != std::string::npos ? arg.substr(0, eq) : arg;
    const Flag* flag = nullptr;
    for (const Flag& f : flags()) {
      if (f.name == name) flag = &f;
    }
    if (flag == nullptr) return UsageError{"unknown option '" + arg + "'"};
    std::string value;
    if (flag->takes_value) {
      // name differs from arg exactly when the argument was split at '='; "--bind=" passes an
      // empty value on to apply.
      if (eq != std::string::npos && name != arg) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value even if it looks like a flag: "--preset --bind"
        // tries the preset named "--bind" and fails as unknown.
        value = args[++i];
      } else {
        return UsageError{name + " needs a value"};
      }
    } else if (name != arg) {
      return UsageError{name + " takes no value"};
    }
    if (std::optional<std::string> error = flag->apply(options, value)) return UsageError{name + ": " + *error};
  }
  return options;
}

// The order is environment and file first, then flags, then server setup. Listening must succeed
// before signals are handled and run blocks.
int run_proxy_command(std::span<const std::string> args, CliIo& io) {
  namespace config = quarnex_core::config;
  const config::RuntimeConfig& runtime = config::RuntimeConfig::get();
  const std::optional<toml::table>& file = config::load_config_file();
  // The file is passed as a pointer, null when no configuration file was loaded.
  auto base = quarnex_proxy::proxy_config_from(runtime, file ? &*file : nullptr);
  if (!base.ok()) {
    io.err << "quarnex proxy: " << base.error().full() << "\n";
    // A bad value from the environment or the file exits with the usage status, like a bad flag,
    // but without the help text.
    return EXIT_USAGE;
  }
  ParsedProxyArgs parsed = parse_proxy_args(args, std::move(base).value());
  if (std::holds_alternative<HelpRequested>(parsed)) {
    io.out << HELP;
    return EXIT_OK;
  }
  if (auto* usage = std::get_if<UsageError>(&parsed)) {
    // The message comes first and the full help follows, both on stderr.
    io.err << "quarnex proxy: " << usage->message << "\n" << HELP;
    return EXIT_USAGE;
  }
  // Only ProxyOptions remains after the two checks above, so std::get cannot throw here.
  ProxyOptions& options = std::get<ProxyOptions>(parsed);

  quarnex_proxy::CompressionSettings compression;
  // Without --preset, compression.preset keeps its default, which the help text describes as
  // resolved per request.
  if (options.preset) compression.preset = config::DenseConfig::preset(*options.preset);
  compression.passthrough = runtime.toolout_passthrough;
  compression.max_compress_bytes = options.config.max_compress_bytes;
  // One pin table is created here and handed to the server inside the compression settings.
  compression.pins = std::make_shared<quarnex_proxy::OutputPins>(PIN_ENTRIES, PIN_BYTES);
  // The savings log is written only when resolve_db_path yields a path; store warnings go to
  // stderr prefixed with "warning: ".
  if (const auto db = quarnex_proxy::resolve_db_path(runtime.db_path)) {
    quarnex_proxy::LogSink log = quarnex_proxy::stderr_log_sink();
    compression.store =
        quarnex_proxy::ProxyStore::open(*db, true, [log](const std::string& line) { log("warning: " + line); });
  }
  if (runtime.capture_dir) {
    quarnex_proxy::LogSink log = quarnex_proxy::stderr_log_sink();
    // capture_max_mb is clamped to 2^30 before the shift, so the byte limit stays at or below 2^50
    // and cannot overflow; 512 MB becomes 536,870,912 bytes.
    compression.capture = std::make_shared<quarnex_proxy::CaptureStore>(
        *runtime.capture_dir, std::min<uint64_t>(runtime.capture_max_mb, uint64_t{1} << 30) << 20,
        [log](const std::string& line) { log("warning: " + line); });
  }
  compression.first_arrival_recall = runtime.first_arrival_recall;
  compression.recall_limits = {runtime.first_arrival_recall_ttl_secs, runtime.first_arrival_recall_max_entries,
                               runtime.first_arrival_recall_max_bytes, runtime.first_arrival_recall_max_entry_bytes};

  // These three values are copied out before options.config is moved into the Server below.
  const std::string host = options.config.bind.host;
  const bool remote = options.config.allow_remote;
  const bool has_token = options.config.access_token.has_value();
  quarnex_proxy::Server server(std::move(options.config), std::move(compression), quarnex_proxy::stderr_log_sink());
  // Listening happens before anything is printed, so a bind failure exits 1 and the port shown
  // afterwards comes from the bound server.
  quarnex_core::Status listening = server.listen();
  if (!listening.ok()) {
    io.err << "quarnex proxy: " << listening.error().full() << "\n";
    return EXIT_FAILED;
  }
  if (remote) {
    io.err << "quarnex proxy: warning: listening on " << host
           << " with --allow-remote; anyone who can reach this address can use the API keys sent through it\n";
    if (!has_token) {
      io.err << "quarnex proxy: the dashboard, stats and recall pages answer 403 to every request until "
                "QUARNEX_PROXY_TOKEN is set\n";
    }
  }
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  io.err << "quarnex proxy: listening on http://" << shown << ":" << server.port() << std::endl;
  // Signal handling is installed after listening and before run, which blocks until a signal stops
  // the server and open requests finish.
  server.stop_on_signals();
  server.run();
  io.err << "quarnex proxy: stopped" << std::endl;
  return EXIT_OK;
}

}  // namespace quarnex_cli

// velmora-fetch: downloads one URL into one file through the program's own
// HTTP engine (the same probe, plan, workers and placement that a download in
// the window runs), then prints one line of figures. For benchmarks.
//
//   velmora-fetch [--connections N] [--limit-kbps K] [--ca-file PEM] URL OUTPUT_FILE
//
// --ca-file trusts the certificates in PEM (a benchmark's own test authority) in place of
// the system's store; TLS servers are checked either way.
// Exits 0 only when the file is complete.

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/job_control.h"
#include "engine/rate_limiter.h"
#include "engine/remote_file_probe.h"
#include "engine/segmented_engine.h"
#include "net/http_client.h"

namespace {

struct Options {
  std::uint64_t connections = 16;
  std::uint64_t limit_kbps = 0;
  std::string ca_file;
  std::string url;
  std::filesystem::path output;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if ((arg == "--connections" || arg == "--limit-kbps") && i + 1 < argc) {
      char* end = nullptr;
      std::uint64_t value = std::strtoull(argv[++i], &end, 10);
      if (*end != '\0') return std::nullopt;
      (arg == "--connections" ? options.connections : options.limit_kbps) = value;
    } else if (arg == "--ca-file" && i + 1 < argc) {
      options.ca_file = argv[++i];
    } else if (positional == 0) {
      options.url = arg;
      ++positional;
    } else if (positional == 1) {
      options.output = arg;
      ++positional;
    } else {
      return std::nullopt;
    }
  }
  if (positional != 2 || options.output.filename().empty()) return std::nullopt;
  return options;
}

int fail(std::string_view text) {
  std::fprintf(stderr, "velmora-fetch: %.*s\n", static_cast<int>(text.size()), text.data());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: velmora-fetch [--connections N] [--limit-kbps K] [--ca-file PEM] URL "
                 "OUTPUT_FILE\n");
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  HttpClient client =
      build_http_client(HttpClientOptions{.direct = true, .ca_file = options->ca_file});

  auto probe = probe_remote_file(client, options->url, {}, [](std::string_view name) {
    return std::string(name);
  });
  if (!probe) return fail(probe.error());

  const std::filesystem::path dir = std::filesystem::absolute(options->output).parent_path();
  const std::string file_name = options->output.filename().string();
  std::error_code ignored;
  std::filesystem::remove(dir / file_name, ignored);

  FetchJob job;
  job.url = probe->fetch_url;
  job.part_path = dir / (file_name + ".vlpart");
  job.total = probe->total;
  job.ranges = probe->ranges;
  job.validator = probe->validator;
  job.connections = options->connections;
  std::filesystem::remove(job.part_path, ignored);

  JobControl control;
  control.set_limiters({std::make_shared<RateLimiter>(
      kbps_to_bytes_per_second(options->limit_kbps), 0.0, 0.25)});
  std::uint32_t most_connections = 0;
  FetchContext context{.client = client,
                       .extra_headers = {},
                       .report_progress =
                           [&](const TransferSnapshot& s) {
                             most_connections = std::max(most_connections, s.connections);
                           },
                       .control = &control};

  SegmentedHttpEngine engine;
  FetchOutcome outcome = engine.fetch(job, context);
  if (outcome.kind != FetchOutcome::Kind::success) {
    return fail(outcome.kind == FetchOutcome::Kind::stopped ? "stopped" : outcome.error);
  }
  auto placed = engine.place_finished_file(job, dir, file_name);
  if (!placed) return fail(placed.error());

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::uint64_t bytes = job.total.value_or(0);
  std::printf("%s", fmt::format("{} bytes in {:.3f} s, {:.1f} MiB/s, up to {} connections -> {}\n",
                                bytes, seconds, bytes / seconds / 1048576.0, most_connections,
                                placed->string())
                        .c_str());
  return 0;
}

// velmora-fetch: downloads one URL into one file through the program's own
// HTTP engine (the same probe, plan, workers and part file that a download in
// the window runs), then prints one line of figures. For benchmarks.
//
//   velmora-fetch [--connections N] [--limit-kbps K] [--ca-file PEM] URL OUTPUT_FILE
//
// The bytes go into a part file of its own beside OUTPUT_FILE ("out.bin.vlpart",
// or the next free numbered one, "out (1).bin.vlpart", when that name is taken), which
// replaces OUTPUT_FILE only once the file is complete: a failed run leaves an
// existing OUTPUT_FILE as it was and removes its part file. As in the program, the
// part file is synced while it fills and the finished file and its folder entry are
// synced before the run counts as done.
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

#include "core/durable_file.h"
#include "engine/fetch_download.h"
#include "engine/file_name_fit.h"
#include "engine/finished_file.h"
#include "engine/job_control.h"
#include "engine/part_file.h"
#include "engine/rate_limiter.h"
#include "engine/remote_file_probe.h"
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

// The part file's next name when its own is taken: "out (1).bin.vlpart", "out (2).bin.vlpart", ...
velmora::NextPartPath numbered_part_paths(const std::filesystem::path& output) {
  return [output, n = 0u]() mutable -> std::optional<std::filesystem::path> {
    if (++n > 9999) return std::nullopt;
    const std::string name = velmora::numbered_file_name(output.filename().string(), n);
    return velmora::part_file_path(output.parent_path() / name);
  };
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

  auto probe = probe_remote_file(client, options->url, {},
                                 [](std::string_view name) { return std::string(name); });
  if (!probe) return fail(probe.error());

  const std::filesystem::path output = std::filesystem::absolute(options->output);
  FetchJob job;
  job.url = probe->fetch_url;
  job.part_path = part_file_path(output);
  job.total = probe->total;
  job.ranges = probe->ranges;
  job.validator = probe->validator;
  job.connections = options->connections;

  JobControl control;
  control.set_limiters(
      {std::make_shared<RateLimiter>(kbps_to_bytes_per_second(options->limit_kbps), 0.0, 0.25)});
  std::uint32_t most_connections = 0;
  FetchContext context{.client = client,
                       .extra_headers = {},
                       .report_progress =
                           [&](const TransferSnapshot& s) {
                             most_connections = std::max(most_connections, s.connections);
                           },
                       .control = &control,
                       .next_part_path = numbered_part_paths(output),
                       .part_file_made = {}};

  const FetchOutcome outcome = fetch_download(job, context);
  std::error_code error;
  if (outcome.kind != FetchOutcome::Kind::success) {
    // Nothing can resume this run: its own part file goes, the output stays.
    if (job.owns_part_file) std::filesystem::remove(job.part_path, error);
    return fail(outcome.kind == FetchOutcome::Kind::stopped ? "stopped" : outcome.error);
  }
  std::filesystem::rename(job.part_path, output, error);
  if (error) {
    return fail(fmt::format("{} (the download is in {})", error.message(), job.part_path.string()));
  }
  // As the program does before a download counts as done.
  if (auto synced = sync_file_and_folder(output); !synced) return fail(synced.error());

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::uint64_t bytes = job.total.value_or(0);
  std::printf("%s",
              fmt::format("{} bytes in {:.3f} s, {:.1f} MiB/s, up to {} connections -> {}\n", bytes,
                          seconds, bytes / seconds / 1048576.0, most_connections, output.string())
                  .c_str());
  return 0;
}

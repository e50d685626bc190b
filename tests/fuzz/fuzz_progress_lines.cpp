// yt-dlp's output during a media job, line by line, first as its output stream and then as its
// error stream, 100 ms apart; the tally's reports must stay within the parts it counts.
#include <chrono>
#include <variant>

#include "core/unicode.h"
#include "fuzz/fuzz_input.h"
#include "media/progress_lines.h"
#include "media/tool_messages.h"

using velmora::fuzz::require;

namespace {

void run_stream(std::string_view text, bool from_stderr) {
  velmora::MediaJob job;
  job.part_sizes = {1'000'000, std::nullopt};
  auto now = std::chrono::steady_clock::time_point{};
  velmora::FileTally tally(job.part_sizes, now);
  const velmora::ProgressSink report = [](const velmora::MediaProgress& progress) {
    if (const auto* transfer = std::get_if<velmora::MediaTransfer>(&progress)) {
      require(transfer->part >= 1 && transfer->part <= transfer->parts,
              "a report's part is one of its parts");
    }
  };
  while (!text.empty()) {
    auto [line, rest] = velmora::fuzz::split_first_line(text);
    text = rest;
    now += std::chrono::milliseconds(100);
    velmora::handle_output_line(
        tally, job, {from_stderr, velmora::unicode::decode_utf8_lossy(line)}, now, report);
  }
  report(tally.progress());
  (void)velmora::extract_ytdlp_error(tally.error_text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = velmora::fuzz::as_text(data, size);
  run_stream(text, false);
  run_stream(text, true);
  return 0;
}

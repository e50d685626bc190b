/*
 * Runs the outside tools to learn their versions and turns the yt-dlp update operations into JSON
 * replies. The version query takes the first line each tool prints, cuts the version word out
 * where the line holds more than that, and writes one object. The yt-dlp handlers first fetch
 * their states through CommandArgs and return without resolving a result when one is missing;
 * after that they make one call on the updater and reply what it gives.
 */
#include "commands/tool_commands.h"

#include <future>
#include <vector>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/manager_state.h"
#include "commands/ytdlp_updater_state.h"
#include "core/unicode.h"
#include "media/tool_run.h"
#include "system/virus_scan.h"
#include "ytdlp/ytdlp_status.h"
#include "ytdlp/ytdlp_update.h"

namespace velmora::commands {
namespace {

// An index past the last word gives the whole line: "ffmpeg 6.1" asked for index 2 has only two
// words and comes back complete.
std::string word_or_line(std::string_view line, std::size_t index) {
  const std::vector<std::string_view> words = unicode::split_white_space(line);
  return std::string(index < words.size() ? words[index] : line);
}

std::optional<std::string> first_line_of(std::string_view tool, std::string_view argument) {
  return run_helper_with_retry(tool, {std::string(argument)});
}

}  // namespace

std::string ffmpeg_version_word(std::string_view first_line) {
  return word_or_line(first_line, 2);
}

std::string deno_version_word(std::string_view first_line) {
  return word_or_line(first_line, 1);
}

void tool_versions(CommandHost&, CommandCall& call) {
  // These two tools run on their own threads while this one asks yt-dlp, so the wait is about that
  // of the slowest tool, not the sum.
  auto ffmpeg = std::async(std::launch::async, first_line_of, "ffmpeg", "-version");
  auto deno = std::async(std::launch::async, first_line_of, "deno", "--version");
  const std::optional<std::string> ytdlp = first_line_of("yt-dlp", "--version");
  const std::optional<std::string> ffmpeg_line = ffmpeg.get();
  const std::optional<std::string> deno_line = deno.get();

  json::Writer w;
  w.begin_object().field("ytDlp", ytdlp);
  // transform leaves an empty optional empty, so a tool that gave no line skips the word cutting.
  w.field("ffmpeg", ffmpeg_line.transform(ffmpeg_version_word));
  w.field("deno", deno_line.transform(deno_version_word));
  // The settings name the scanner that finished downloads are scanned with.
  w.field("virusScanner", scanner_name(named_scanner()));
  call.reply.resolve(w.end_object().take());
}

void ytdlp_status(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto updater = args.state<YtdlpUpdater>();
  if (!updater) return;
  call.reply.resolve(reply_json(read_ytdlp_version(*updater)));
}

void ytdlp_check_now(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto updater = args.state<YtdlpUpdater>();
  if (!updater) return;
  auto manager = args.state<Manager>();
  if (!manager) return;
  // The time comes from the Manager's clock, so the check follows whichever clock the Manager was
  // given.
  const std::int64_t now = manager->clock().now_unix_ms();
  const YtdlpCheckResult result = check_ytdlp_update(*updater, manager->get_http_client(), now);
  call.reply.resolve(reply_json(result));
}

void ytdlp_roll_back(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto updater = args.state<YtdlpUpdater>();
  if (!updater) return;
  call.reply.resolve(reply_json(roll_back_ytdlp(*updater)));
}

}  // namespace velmora::commands

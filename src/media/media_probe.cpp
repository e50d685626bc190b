/*
 * Runs yt-dlp for a link and turns its JSON into a ProbeResult. run_probe works through the link,
 * the cookie file, the end of the run and the exit code, and the first failure ends the probe with
 * its sentence for the user. Only after a successful exit does read_output pass the document
 * through the parser, item_document (for an item), read_raw_info and build_format_options.
 */
#include "media/media_probe.h"

#include "core/json/parser.h"
#include "core/unicode.h"
#include "engine/link_probe.h"
#include "media/cookie_file.h"
#include "media/format_options.h"
#include "media/tool_messages.h"
#include "media/ytdlp_info.h"

namespace velmora {
namespace {

using ProbeAnswer = std::expected<ProbeResult, std::string>;

constexpr std::string_view unexpected_output = "Unexpected yt-dlp output: ";
constexpr std::string_view cancelled_answer = "The lookup was stopped.";

ProbeAnswer fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

std::vector<std::string> probe_args(const MediaProbeRequest& request, std::string_view link,
                                    const CookieFile& cookies) {
  std::vector<std::string> args = build_ytdlp_common_args(request.cache_dir);
  args.emplace_back("-J");
  if (request.referer) {
    args.emplace_back("--referer");
    args.push_back(*request.referer);
  }
  if (!cookies.path().empty()) {
    args.emplace_back("--cookies");
    args.push_back(cookies.path().string());
  }
  // One item is opened in full, since its formats are wanted; a flat listing gives its entries
  // without them.
  if (request.item) {
    args.emplace_back("--playlist-items");
    args.push_back(std::to_string(*request.item));
  } else {
    args.emplace_back("--flat-playlist");
  }
  args.emplace_back("--");
  args.emplace_back(link);
  return args;
}

// With an item, a listing's first entry stands for the document.
std::expected<json::Value, std::string> item_document(json::Value document) {
  const json::Value* type = document.find("_type");
  if (!type || !type->is_string() || type->as_string() != "playlist") return document;
  // A mutable pointer, so the chosen entry can be moved out below instead of copied.
  json::Value* entries = nullptr;
  for (json::Member& member : document.as_object()) {
    if (member.key == "entries") entries = &member.value;
  }
  // A number past the end of the listing can leave no entry at all.
  if (!entries || !entries->is_array() || entries->as_array().empty()) {
    return std::unexpected(std::string("That item could not be opened."));
  }
  return std::move(entries->as_array().front());
}

ProbeAnswer read_output(const MediaProbeRequest& request, std::string_view link,
                        const ProcessResult& result) {
  json::ParseOptions options;
  options.max_depth = 128;
  options.duplicates = json::DuplicateKeys::keep_last;
  auto document = json::parse(result.out, options);
  if (!document) return fail(std::string(unexpected_output) + document.error().text());
  if (request.item) {
    auto item = item_document(std::move(*document));
    if (!item) return std::unexpected(std::move(item.error()));
    document = std::move(*item);
  }
  auto info = read_raw_info(*document);
  if (!info) return fail(std::string(unexpected_output) + info.error());
  auto probed = build_format_options(link, *info, request.probe_id);
  // The item number counts within the listing at `link`, so the two are set together; the entry's
  // own address would not fit the number.
  if (probed && request.item) {
    probed->url = std::string(link);
    probed->item = request.item;
  }
  return probed;
}

}  // namespace

std::expected<ProbeResult, std::string> run_probe(const MediaProbeRequest& request,
                                                  JobControl& control,
                                                  const MediaToolSetup& setup) {
  const std::string_view link = unicode::trim_white_space(request.link);
  // Checked before the cookie file is written, so a refused link never causes one.
  if (!link.starts_with("https://") && !link.starts_with("http://")) return fail(link_scheme_error);

  // Declared out here because the file must exist until yt-dlp has ended; an object inside the
  // `if` would delete it before the run.
  CookieFile cookies;
  if (!request.cookies.empty()) {
    auto written = write_cookie_file(request.cookies);
    if (!written) return fail("Couldn't pass cookies: " + written.error());
    cookies = CookieFile(std::move(*written));
  }
  SidecarCommand command = make_sidecar_command("yt-dlp");
  command.command.args = probe_args(request, link, cookies);
  command.command.out = OutputSink::capture();
  command.command.err = OutputSink::capture();

  const ControlledRun run =
      run_with_start_retry(command, control, setup.timings.run_limit, setup.timings);
  // The exit status counts only for a run that finished, so the other ends return first.
  switch (run.end) {
    case ControlledRun::End::cancelled:
      return fail(cancelled_answer);
    case ControlledRun::End::timed_out:
      return fail(site_too_slow_message);
    case ControlledRun::End::not_started:
      return fail(start_failure_text("yt-dlp", run.start_error, setup.download_site));
    case ControlledRun::End::finished:
      break;
  }
  // The output of a failed run is not read, even if it holds JSON; the sentence comes from the
  // error stream, decoded first because it may hold invalid UTF-8.
  if (!run.result.status.success()) {
    return fail(extract_ytdlp_error(unicode::decode_utf8_lossy(run.result.err)));
  }
  return read_output(request, link, run.result);
}

}  // namespace velmora

/*
 * Turns one parsed request into one reply. handle_to_app has the variant visited, and the answer
 * overload for the request's type works through the context and returns its reply as a value. The
 * overloads never touch the reply channel: handle_to_app alone passes the reply on, together with
 * the ids of the downloads watched meanwhile.
 */
#include "ipc/request_handling.h"

#include <system_error>

#include "diagnostics/program_version.h"
#include "ipc/add_link_request.h"
#include "ipc/catch_request.h"
#include "ipc/request_rules.h"
#include "manager/add_download.h"
#include "manager/probe_url.h"

namespace velmora::ipc {
namespace {

// Calling an empty std::function throws std::bad_function_call, so this test is what lets a hook
// stay unset.
void call(const std::function<void()>& hook) {
  if (hook) hook();
}

FormatOption format_option(const ProbeOption& option) {
  return FormatOption{option.id,    std::string(media_kind_name(option.kind)),
                      option.label, option.ext,
                      option.codec, option.size_estimate};
}

// The reply carries the probe id back to the client; a Download names a probe id and an option id
// to pick what to fetch.
Formats formats_reply(std::uint32_t id, const ProbeResult& result) {
  Formats reply{id, result.probe_id, result.title, result.site, result.duration, {}, {}};
  for (const ProbeOption& option : result.options)
    reply.options.push_back(format_option(option));
  for (const ProbeEntry& entry : result.entries)
    reply.entries.push_back(Entry{entry.index, entry.title, entry.duration});
  return reply;
}

FromApp answer(const Ping& ping, PipeContext& context, WatchedIds&) {
  // Runs on every ping; telling the first from later ones is left to the hook.
  call(context.hooks.mark_extension_seen);
  return Pong{ping.id, pipe_protocol_version, std::string(program_version()),
              context.manager->snapshot_settings().catch_rules};
}

FromApp answer(const Probe& probe, PipeContext& context, WatchedIds&) {
  const std::string probe_id = next_pipe_probe_id(context);
  LinkContext link_context{usable_page_url(probe.page_url), probe.cookies};
  auto result =
      probe_link(*context.manager, probe_id, probe.url, std::move(link_context), std::nullopt);
  if (!result) return error_reply(probe.id, "error", std::move(result.error()));
  return formats_reply(probe.id, *result);
}

FromApp answer(const Download& download, PipeContext& context, WatchedIds& watched) {
  DownloadRequest request;
  request.probe_id = download.probe_id;
  request.option_id = download.option_id;
  request.mp3_bitrate = download.mp3_bitrate;
  request.force = download.force;
  // The set filled here is the request's own, made in handle_to_app, so its ids can be released
  // with this request's reply.
  auto added = add_from_probe(context.manager, request,
                              [&watched](std::uint64_t id) { watched.insert(id); });
  if (!added) return error_reply(download.id, added.error());
  return started_reply(download.id, *added);
}

FromApp answer(const SendUrl& send, PipeContext& context, WatchedIds&) {
  if (!is_http_link(send.url))
    return error_reply(send.id, "bad_request", std::string(only_http_opened_message));
  hand_to_window(context, send.url, LinkContext{usable_page_url(send.page_url), send.cookies});
  // The hooks report no failure, so Opened says the link was handed over, not that a window showed
  // it.
  return Opened{send.id};
}

FromApp answer(const Show& show, PipeContext& context, WatchedIds&) {
  call(context.hooks.show_window);
  return Opened{show.id};
}

FromApp answer(const Catch& caught, PipeContext& context, WatchedIds& watched) {
  return answer_catch(caught, context, watched);
}

FromApp answer(const Add& add, PipeContext& context, WatchedIds& watched) {
  return add_link_request(add, context, watched);
}

}  // namespace

// A type added to ToApp needs an answer overload that accepts it, or this visit does not compile.
FromApp answer_to_app(const ToApp& request, PipeContext& context, WatchedIds& watched) {
  return std::visit([&](const auto& record) { return answer(record, context, watched); }, request);
}

void handle_to_app(const ToApp& request, PipeContext& context, const ReplySender& replies,
                   WatchedIds& watched) {
  WatchedIds started = WatchedIds::request_watch(watched);
  FromApp reply = [&] {
    try {
      return answer_to_app(request, context, started);
    } catch (const std::system_error&) {
      // A step of the work (a media probe's thread) could not start.
      return not_started_reply(request_id(request));
    }
  }();
  // The busy reply takes this path too, so ids watched before a thread failed to start are still
  // passed on with it.
  watched.release_after(std::move(reply), started.ids(), replies);
}

// The connection also calls this when spawn_blocking throws, after parsing the frame itself to
// learn the id.
FromApp not_started_reply(std::uint32_t id) {
  return error_reply(id, "error", std::string(request_not_started_message));
}

}  // namespace velmora::ipc

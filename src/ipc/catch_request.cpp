/*
 * Decides on a caught download by passing it through a series of steps, the first that applies
 * giving the reply. One settings snapshot serves the whole decision, so the rules that are tested
 * are also the rules that are sent back. Links not added directly go to the window together with
 * their page and cookies.
 */
#include "ipc/catch_request.h"

#include "core/percent_encoding.h"
#include "core/url.h"
#include "ipc/request_rules.h"
#include "manager/add_download.h"
#include "manager/link_refresh.h"
#include "manager/probe_url.h"
#include "settings/catch_rules.h"

namespace velmora::ipc {
namespace {

// Probes the caught link and adds a plain file at once; false when that failed.
bool take_over(const Catch& request, PipeContext& context, WatchedIds& watched,
               const LinkContext& link_context) {
  const std::string probe_id = next_pipe_probe_id(context);
  auto result = probe_link(*context.manager, probe_id, request.url, link_context, std::nullopt);
  if (!result) return false;
  // Needs exactly one choice with the id "file"; a single choice of another kind still goes to the
  // window.
  if (result->options.size() == 1 && result->options.front().id == "file") {
    DownloadRequest add;
    add.probe_id = probe_id;
    add.option_id = "file";
    add.force = true;
    return add_from_probe(context.manager, add,
                          [&watched](std::uint64_t id) { watched.insert(id); })
        .has_value();
  }
  hand_to_window(context, request.url, link_context);
  return true;
}

}  // namespace

std::string caught_file_name(const Catch& request) {
  if (request.file_name && !request.file_name->empty()) return *request.file_name;
  std::string_view link = request.url;
  // The query goes first, so a slash inside it can't be taken for the last one:
  // "/d/my%20file.zip?p=a/b" gives "my file.zip". A link ending in "/" gives an empty name.
  link = link.substr(0, link.find_first_of("?#"));
  if (const auto slash = link.rfind('/'); slash != std::string_view::npos)
    link.remove_prefix(slash + 1);
  return percent_decode_utf8(link);
}

Caught answer_catch(const Catch& request, PipeContext& context, WatchedIds& watched) {
  const Settings settings = context.manager->snapshot_settings();
  auto reply = [&](bool taken) {
    return build_caught_reply(request.id, settings.catch_rules, taken);
  };

  if (auto waiting = take_recapture_wait(*context.manager, caught_file_name(request))) {
    // A failed refresh is answered as not taken at once; the catch rules below are not tried.
    return reply(
        refresh_job_url(context.manager, *waiting, request.url, request.cookies).has_value());
  }
  if (!match_catch_rules(settings.catch_rules, request.url, request.file_name, request.size,
                         request.page_url))
    return reply(false);

  // Built once for both ways on, so the probe and the window get the same page and cookies.
  const LinkContext link_context{usable_page_url(request.page_url), request.cookies};
  if (settings.catch_ask) {
    hand_to_window(context, request.url, link_context);
    return reply(true);
  }
  return reply(take_over(request, context, watched, link_context));
}

}  // namespace velmora::ipc

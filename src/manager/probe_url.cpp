/*
 * Finds out what a link points to with two probes at once: a media probe as a background task and
 * a request to the server on the calling thread. The server's verdict decides: an error ends the
 * call, a file becomes a result here, and no file means waiting for the media answer. The link's
 * context is stored before either starts, and a good result is stored before it is returned.
 */
#include "manager/probe_url.h"

#include <atomic>

#include "engine/link_probe.h"
#include "manager/file_names.h"
#include "manager/link_password.h"
#include "manager/media_probe_step.h"
#include "manager/request_headers.h"

namespace velmora {

ProbeResult plain_file_result(std::string probe_id, std::string link, FileProbe file) {
  // Both addresses are split because each may carry a password: with p1 in the link and p2 in the
  // fetched address the result keeps p2, and with none in the fetched address it keeps p1.
  LinkWithoutPassword fetched = split_link_password(file.fetch_url);
  LinkWithoutPassword probed = split_link_password(link);
  file.fetch_url = std::move(fetched.link);
  const PlainFileChoice choice = describe_plain_file(file);
  ProbeOption option;
  option.id = choice.option_id;
  option.kind = MediaKind::file;
  option.label = choice.label;
  option.ext = choice.ext;
  option.size_estimate = choice.size;
  option.part_sizes = {choice.size};
  ProbeResult result;
  result.probe_id = std::move(probe_id);
  result.url = std::move(probed.link);
  // The password the fetch sends, as the fetched address spells it.
  result.link_password =
      fetched.password ? std::move(fetched.password) : std::move(probed.password);
  result.title = choice.title;
  result.site = choice.site;
  result.options.push_back(std::move(option));
  result.file = std::move(file);
  return result;
}

std::expected<ProbeResult, std::string> probe_link(Manager& manager, const std::string& probe_id,
                                                   std::string_view link,
                                                   std::optional<LinkContext> context,
                                                   std::optional<std::uint32_t> item) {
  auto checked = check_probe_link(link);
  if (!checked) return std::unexpected(std::move(checked.error()));
  // This refers into `checked`, which therefore has to live until the end of the call.
  const Link& trimmed = *checked;
  if (!context) context = manager.find_link_context(trimmed.text()).value_or(LinkContext{});
  manager.store_probe_context(probe_id, *context);

  // Only the server's own request carries a password written into the link; the media tools
  // (whose command lines others may read) and the result get the link without it.
  const LinkWithoutPassword shown = split_link_password(trimmed.text());
  MediaProbeStep media = probe_media_step(
      manager, MediaProbeRequest{shown.link, manager.ytdlp_cache_dir(), probe_id,
                                 safe_referer(context->page_url), context->cookies, item});
  const LinkProbeRequest request{trimmed, probe_headers(manager, trimmed, *context), item};
  // Calls the overload that takes an HTTP client, not this function again. Its callback may cancel
  // `media`, so wait() is reached only when the verdict holds no file.
  auto verdict = probe_link(
      manager.get_http_client(), request, [&media] { media.cancel(); },
      [](std::string_view name) { return sanitize_file_name(name); });
  if (!verdict) return std::unexpected(std::move(verdict.error()));

  // The verdict has two layers: the outer one is success or error, the inner one a file or
  // nothing. The double dereference takes the file out of both.
  std::expected<ProbeResult, std::string> outcome =
      *verdict ? plain_file_result(probe_id, trimmed.text(), std::move(**verdict)) : media.wait();
  if (outcome) manager.store_probe(*outcome);
  return outcome;
}

std::string next_probe_id(char letter) {
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the value before the addition, so the first call gives "p1" and a following
  // one with 'b' gives "b2". Being atomic, it gives no two threads the same number.
  return letter + std::to_string(counter.fetch_add(1) + 1);
}

std::expected<ProbeResult, std::string> probe_url(Manager& manager, std::string_view url,
                                                  std::optional<std::uint32_t> item) {
  return probe_link(manager, next_probe_id(), url, std::nullopt, item);
}

}  // namespace velmora

#include "manager/probe_url.h"

#include <atomic>

#include "engine/link_probe.h"
#include "manager/file_names.h"
#include "manager/media_probe_step.h"
#include "manager/request_headers.h"

namespace velmora {

ProbeResult plain_file_result(std::string probe_id, std::string link, FileProbe file) {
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
  result.url = std::move(link);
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
  const std::string& trimmed = *checked;
  if (!context) context = manager.find_link_context(trimmed).value_or(LinkContext{});
  manager.store_probe_context(probe_id, *context);

  MediaProbeStep media = MediaProbeStep::start(
      manager, MediaProbeRequest{trimmed, manager.ytdlp_cache_dir(), probe_id,
                                 safe_referer(context->page_url), context->cookies, item});
  const LinkProbeRequest request{trimmed, probe_headers(manager, trimmed, *context), item};
  auto verdict = probe_link(
      manager.get_http_client(), request, [&media] { media.cancel(); },
      [](std::string_view name) { return sanitize_file_name(name); });
  if (!verdict) return std::unexpected(std::move(verdict.error()));

  std::expected<ProbeResult, std::string> outcome =
      *verdict ? plain_file_result(probe_id, trimmed, std::move(**verdict)) : media.wait();
  if (outcome) manager.store_probe(*outcome);
  return outcome;
}

std::string next_probe_id(char letter) {
  static std::atomic<std::uint64_t> counter{0};
  return letter + std::to_string(counter.fetch_add(1) + 1);
}

std::expected<ProbeResult, std::string> probe_url(Manager& manager, std::string_view url,
                                                  std::optional<std::uint32_t> item) {
  return probe_link(manager, next_probe_id(), url, std::nullopt, item);
}

}  // namespace velmora

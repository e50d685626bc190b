/*
 * Sends one small ranged request and turns the response head into a FileProbe. Failures leave
 * early as text: first the address, then the network, then the status. After that the status
 * decides which header states the size, and the final address feeds the file name.
 */
#include "engine/remote_file_probe.h"

#include "core/unicode.h"
#include "net/header_text.h"
#include "net/net_error.h"
#include "net/status_text.h"

namespace velmora {

std::optional<std::uint64_t> parse_content_range_total(const HeaderList& headers) {
  auto range = headers.text("Content-Range");
  if (!range) return std::nullopt;
  std::string_view total = *range;
  // Without a slash the whole value is read as the number.
  if (std::size_t slash = total.rfind('/'); slash != std::string_view::npos) {
    total.remove_prefix(slash + 1);
  }
  return read_header_number(unicode::trim_white_space(total));
}

std::expected<FileProbe, std::string> probe_remote_file(const HttpClient& client, const Link& link,
                                                        const HeaderList& headers,
                                                        const FileNameSanitizer& sanitize) {
  auto url = request_url(link);
  if (!url) return std::unexpected(describe_network_error(url.error()));
  HttpRequest request{.url = std::move(*url)};
  request.headers.add("Range", "bytes=0-0");
  for (const Header& header : headers)
    request.headers.add(header.name, header.value);

  // The response is dropped at the end of this call: the body is never read.
  auto response = client.send(request);
  if (!response) return std::unexpected(describe_network_error(response.error()));
  const std::uint16_t status = response->status();
  // Tested before the general status check, which would otherwise turn a 401 into plain status
  // text and lose the marker. The host is taken from the response, so after a redirect it is the
  // one that asked for the login.
  if (status == 401)
    return std::unexpected(std::string(login_required_marker) + response->url().host());
  if (status < 200 || status > 299) return std::unexpected(status_text(status));

  const HeaderList& head = response->headers();
  FileProbe probe;
  probe.fetch_url = response->url().text();
  probe.ranges = status == 206;
  // A 206 has a Content-Length that covers just the part sent, 1 byte for this request, so the
  // full size must come from Content-Range. Any other success carries the whole file, and its
  // Content-Length is the size.
  if (probe.ranges) {
    probe.total = parse_content_range_total(head);
  } else if (auto length = head.text("Content-Length")) {
    probe.total = read_header_number(*length);
  }
  if (auto type = head.text("Content-Type")) probe.content_type = std::string(*type);
  probe.file_name = response_file_name(head, probe.fetch_url, sanitize);
  probe.validator = read_response_validator(head);
  return probe;
}

}  // namespace velmora

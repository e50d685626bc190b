#pragma once
// The plain-file probe: one GET for the first byte of a link ("Range: bytes=0-0"), of which
// only the status and the head are read. It learns what the segmented download needs: the
// size, whether the server honours ranges, the file name, the content type, the validator and
// the final address after redirects. It decides nothing between the engines; the link probe
// does that with the FileProbe in hand.
//
// probe_remote_file blocks its calling thread for one request; any number may run at once
// through one client. The wait for the head is bounded by the client's stall time, so a
// server that accepts and never answers cannot hold a probe for ever.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/link.h"
#include "engine/response_file_name.h"
#include "net/header_list.h"
#include "net/http_client.h"
#include "net/validator.h"

namespace velmora {

// The plain-file part of a probe result. Plain data.
struct FileProbe {
  std::optional<std::uint64_t> total;  // bytes; none when the server stated no usable size
  std::optional<Validator> validator;
  std::string fetch_url;  // the final address after redirects, as the URL parser writes it
  std::string file_name;  // never empty
  std::optional<std::string> content_type;  // the whole value, when it is header text
  bool ranges = false;                      // the probe was answered with 206
  friend bool operator==(const FileProbe&, const FileProbe&) = default;
};

// The error text of a probe answered 401 begins with this, followed by the host of the final
// address; the window turns it into a login prompt for that host.
inline constexpr std::string_view login_required_marker = "login_required:";

// The size a Content-Range header states after its last "/" ("bytes 0-0/12345" gives
// 12345); none for "*", a missing header or one that is not header text.
std::optional<std::uint64_t> parse_content_range_total(const HeaderList& headers);

// Sends Range "bytes=0-0" first, then `headers` in their order. The error is the network
// failure's sentence, the login marker for a 401, or the status text for any other status
// outside 200 to 299.
std::expected<FileProbe, std::string> probe_remote_file(const HttpClient& client, const Link& link,
                                                        const HeaderList& headers,
                                                        const FileNameSanitizer& sanitize);

}  // namespace velmora

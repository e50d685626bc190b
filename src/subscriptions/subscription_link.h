#pragma once
// The link a subscription follows, spelled one way, so that two spellings of one channel are
// one subscription. The link is trimmed of white space; a channel link of the video site (its
// domain or any subdomain of it, the host compared in lower case) whose path, cut at "?" or "#"
// and without trailing "/", is a handle ("@name") or "c", "user" or "channel" and one more
// segment, becomes the videos page of that channel on the site's canonical host
// ("https://www.youtube.com/@name/videos"). Every other link (a playlist page, a handle with a
// tab, another site) stays as trimmed.
//
// Pure functions; any thread.

#include <string>
#include <string_view>

namespace velmora {

// The video site whose channel links are spelled one way.
struct VideoSite {
  std::string_view domain = "youtube.com";
  std::string_view canonical_host = "www.youtube.com";
};

std::string normalize_subscription_link(std::string_view link, const VideoSite& site = {});

}  // namespace velmora

#pragma once
// The site crawl: from a start page, breadth first and at most three links deep, it collects
// links to files of the wanted extensions. It reads the site's robots.txt first and keeps
// out of the paths it disallows (the start page is always fetched), follows page links only
// on the start page's site (a leading "www." aside) and only to local or private hosts when
// the start page is on one itself, and fetches up to four pages at a time. File links are
// listed from any host. Failed fetches count as pages and yield nothing; nothing is retried
// or logged apart from the start line.
//
// crawl_site blocks its caller for the whole crawl (run it on a thread of its own, never on
// the task runtime); within a batch it fetches on short-lived threads of its own and joins
// them before it goes on. It builds its own HTTP client with its own redirect rule for each
// crawl. The stop counter is checked at every batch boundary: once it has moved on, the
// batch in flight completes, the crawl ends with `stopped` and reports no more progress.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grabber/crawl_records.h"
#include "grabber/grabber_stop.h"
#include "net/http_client.h"

namespace velmora {

inline constexpr std::string_view invalid_address_message = "That isn't a valid web address.";
inline constexpr std::string_view not_web_page_message =
    "Only http:// and https:// pages can be scanned.";
inline constexpr std::string_view no_file_type_message = "Choose at least one file type.";

struct GrabberRequest {
  std::string url;                 // the start page as typed
  std::uint32_t depth = 0;         // link depth asked for; at most 3 is used
  std::vector<std::string> types;  // file extensions, with or without a leading "."
};

// Called on the crawl's thread after every batch and once at the end (done), only while the
// crawl's generation is current; it must not block for long.
using GrabberEventSink = std::function<void(const GrabberProgress&)>;

// The bounds of one crawl; the defaults are the real values.
struct CrawlLimits {
  std::uint64_t max_pages = 2000;        // no batch starts once this many were requested
  std::size_t max_known_pages = 20'000;  // no page is queued once this many are known
  std::size_t max_files = 20'000;        // no file is listed and no batch starts beyond it
  std::chrono::milliseconds robots_timeout{10'000};
  std::chrono::milliseconds page_timeout{20'000};
};

struct CrawlContext {
  // http_client_options() of a settings snapshot and the secret reader (user agent, proxy);
  // the crawl replaces the redirect rule with its own.
  HttpClientOptions client{};
  std::shared_ptr<const GrabberStop> stop;  // none: the crawl can't be stopped
  std::uint64_t generation = 0;             // from stop->begin_crawl()
  GrabberEventSink on_progress{};
  CrawlLimits limits{};
};

// Fails, before any request, with one of the three messages above. A crawl that was stopped
// or hit a limit is no failure: it returns what it found with `stopped` set.
std::expected<GrabberResult, std::string> crawl_site(const GrabberRequest& request,
                                                     const CrawlContext& context);

}  // namespace velmora

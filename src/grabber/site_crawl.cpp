/*
 * Crawls breadth first from one queue, in batches: a few pages are taken off the front and fetched
 * in parallel, then their links are sorted, one page after another on the calling thread, into
 * files to list and pages to queue. The fetch threads write to their own slot of the batch and
 * otherwise read, so the queue, the sets and the result need no lock. The robots rules must be
 * read before the first batch, because page links are tested against them before they are queued.
 * The stop counter and the page limit end a crawl between batches, not inside one.
 */
#include "grabber/site_crawl.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "core/guarded_task.h"
#include "core/log.h"
#include "core/unicode.h"
#include "grabber/address_rules.h"
#include "grabber/capped_body.h"
#include "grabber/link_scanner.h"
#include "grabber/redirect_rule.h"
#include "grabber/robots_rules.h"
#include "net/header_text.h"

namespace velmora {
namespace {

constexpr std::uint32_t max_crawl_depth = 3;
constexpr std::size_t pages_per_batch = 4;
constexpr std::uint64_t robots_body_cap = 512 * 1024;
constexpr std::uint64_t page_body_cap = 5 * 1024 * 1024;

// Extensions of links that are pages, not files, and may be followed.
bool is_page_extension(std::string_view extension) {
  static const std::unordered_set<std::string_view> pages = {"htm", "html", "shtml", "xhtml", "php",
                                                             "asp", "aspx", "jsp",   "cfm"};
  return pages.contains(extension);
}

bool is_web_scheme(const Url& url) {
  return url.scheme() == "http" || url.scheme() == "https";
}

// A redirect that was not followed arrives here with its 3xx status and so is not taken for a
// page.
bool is_success(std::uint16_t status) {
  return status >= 200 && status < 300;
}

// A substring test, so "text/html; charset=utf-8" and "application/xhtml+xml" both pass; an answer
// without the header is not a page.
bool is_html(const HttpResponse& response) {
  auto type = response.headers().text("Content-Type");
  return type && type->find("html") != std::string_view::npos;
}

// Trimmed, without leading dots, ASCII lower case; empty entries dropped.
std::unordered_set<std::string> wanted_extensions(const std::vector<std::string>& types) {
  std::unordered_set<std::string> wanted;
  for (const std::string& type : types) {
    // " .MP4" and "mp4" both end up as "mp4", one entry in the set.
    std::string_view name = unicode::trim_white_space(type);
    while (name.starts_with('.'))
      name.remove_prefix(1);
    if (!name.empty()) wanted.insert(unicode::ascii_lowercase(name));
  }
  return wanted;
}

struct QueuedPage {
  Url url;
  std::uint32_t depth = 0;
};

struct Page {
  Url url;  // as finally reached
  std::string text;
};

// Holds the state of a single crawl. run() moves the result out at its end, so an object serves
// for one run.
class SiteCrawl {
 public:
  SiteCrawl(const CrawlContext& context, Url start, std::unordered_set<std::string> wanted,
            std::uint32_t max_depth)
      : context_(context),
        limits_(context.limits),
        start_(std::move(start)),
        start_is_local_(is_local_host(start_)),
        wanted_(std::move(wanted)),
        max_depth_(max_depth),
        client_(build_client()) {}

  GrabberResult run() {
    rules_ = read_robots_rules();
    queue_.push_back({start_, 0});
    // The start page counts as known from the outset, so a link back to it is not queued again.
    visited_.insert(start_.text());
    while (!queue_.empty()) {
      // The queue is tested first: a crawl that runs out of pages just as it reaches a limit ends
      // without `stopped`.
      if (must_stop()) {
        result_.stopped = true;
        break;
      }
      run_batch();
      emit_grabber_progress(false);
    }
    emit_grabber_progress(true);
    return std::move(result_);
  }

 private:
  HttpClient build_client() const {
    HttpClientOptions options = context_.client;
    options.redirects = grabber_redirect_policy(start_, start_is_local_);
    return build_http_client(std::move(options));
  }

  bool is_current() const {
    return !context_.stop || context_.stop->is_current(context_.generation);
  }

  // Tested before a batch, so the page count can pass its limit by up to three: at 1998 of 2000 a
  // full batch still starts and ends at 2002.
  bool must_stop() const {
    return !is_current() || result_.pages >= limits_.max_pages ||
           result_.files.size() >= limits_.max_files;
  }

  // Any failure on the way means no rules.
  std::vector<std::string> read_robots_rules() const {
    auto address = start_.join("/robots.txt");
    if (!address) return {};
    auto response = client_.send({.url = *address, .timeout = limits_.robots_timeout});
    if (!response || !is_success(response->status())) return {};
    auto body = read_capped_body(*response, robots_body_cap);
    if (!body) return {};
    return parse_robots_txt(unicode::decode_utf8_lossy(*body));
  }

  std::optional<Page> fetch_page(const Url& url) const {
    auto response = client_.send({.url = url, .timeout = limits_.page_timeout});
    if (!response || !is_success(response->status()) || !is_html(*response)) return std::nullopt;
    auto body = read_capped_body(*response, page_body_cap);
    if (!body) return std::nullopt;
    // Keeps the address the answer came from, not the one asked for, because relative links must
    // be resolved against the page after its redirects.
    return Page{response->url(), unicode::decode_utf8_lossy(*body)};
  }

  void run_batch() {
    const std::size_t count = std::min(pages_per_batch, queue_.size());
    std::vector<QueuedPage> batch(std::make_move_iterator(queue_.begin()),
                                  std::make_move_iterator(queue_.begin() + count));
    // The moved-from entries must leave the queue before handle_link appends new ones, or they
    // would be fetched as pages.
    queue_.erase(queue_.begin(), queue_.begin() + count);

    // Sized before any thread starts and not resized afterwards, so each fetch can write its own
    // element by reference. An element left empty means that the fetch failed.
    std::vector<std::optional<Page>> pages(batch.size());
    {
      std::vector<std::jthread> fetches;
      for (std::size_t i = 0; i < batch.size(); ++i) {
        // A fetch that throws is recorded as a crash and yields no page.
        auto fetch = guarded([&, i] { pages[i] = fetch_page(batch[i].url); });
        try {
          fetches.emplace_back(fetch);
        } catch (const std::system_error&) {
          fetch();  // no thread to spare: fetched here instead
        }
      }
    }  // joins every fetch of the batch

    // Runs after the join, in batch order rather than in order of arrival, so the speed of a fetch
    // does not change which page's links come first. A batch can hold pages of two depths, so the
    // depth is taken from each entry.
    for (std::size_t i = 0; i < batch.size(); ++i) {
      ++result_.pages;
      if (!pages[i]) continue;
      for (const std::string& link : extract_links(pages[i]->text)) {
        handle_link(link, batch[i].depth, pages[i]->url);
      }
    }
  }

  void handle_link(std::string_view raw, std::uint32_t depth, const Url& page) {
    auto resolved = page.join(raw);
    if (!resolved || !is_web_scheme(*resolved)) return;
    // Addresses that differ only in their fragment are the same page or file, so the sets compare
    // them without it.
    const Url link = resolved->without_fragment();
    const std::optional<std::string> extension = get_link_extension(link);
    // Wanted files are tested first: if "html" is a wanted type, a link with that extension is
    // listed and not followed.
    if (extension && wanted_.contains(*extension)) {
      add_file(link, *extension, page);
      return;
    }
    // The insert into visited_ stands last because && stops at the first failure: only links that
    // pass every other test are marked as known and count towards max_known_pages. With a maximum
    // depth of 0 nothing is queued here, and just the start page is scanned for files.
    if (depth < max_depth_ && visited_.size() < limits_.max_known_pages &&
        is_same_site(link, start_) && (start_is_local_ || !is_local_host(link)) &&
        (!extension || is_page_extension(*extension)) && !robots_disallows(rules_, link) &&
        visited_.insert(link.text()).second) {
      queue_.push_back({link, depth + 1});
    }
  }

  void add_file(const Url& link, const std::string& extension, const Url& page) {
    // The limit is checked again for each file because one page can hold more links than there is
    // room for. A repeated link keeps the entry, and so the page, of its first sighting.
    if (result_.files.size() >= limits_.max_files || !seen_files_.insert(link.text()).second) {
      return;
    }
    result_.files.push_back({link.text(), link_file_name(link), extension, page.text()});
  }

  // The `grabber-progress` event, sent only while this crawl is still the current one.
  void emit_grabber_progress(bool done) const {
    // Asked again here since the counter can move while a batch is being fetched; the closing
    // report is held back as well.
    if (!is_current() || !context_.on_progress) return;
    context_.on_progress({result_.pages, result_.files.size(), done});
  }

  // These two refer to the caller's context, which must outlive the object; crawl_site keeps to
  // that by finishing the crawl inside its own call.
  const CrawlContext& context_;
  const CrawlLimits& limits_;
  const Url start_;
  const bool start_is_local_;
  const std::unordered_set<std::string> wanted_;
  const std::uint32_t max_depth_;
  // Must stay declared after context_, start_ and start_is_local_: members are initialised in this
  // order, and build_client() reads those three.
  const HttpClient client_;

  std::vector<std::string> rules_;
  std::deque<QueuedPage> queue_;
  std::unordered_set<std::string> visited_;
  std::unordered_set<std::string> seen_files_;
  GrabberResult result_;
};

}  // namespace

std::expected<GrabberResult, std::string> crawl_site(const GrabberRequest& request,
                                                     const CrawlContext& context) {
  auto start = Url::parse(unicode::trim_white_space(request.url));
  if (!start) return std::unexpected(std::string(invalid_address_message));
  // The program log removes user-info, query and fragment from the address.
  log_info(fmt::format("site grabber: {} (depth {})", start->text(), request.depth));
  if (!is_web_scheme(*start)) return std::unexpected(std::string(not_web_page_message));
  auto wanted = wanted_extensions(request.types);
  if (wanted.empty()) return std::unexpected(std::string(no_file_type_message));

  // The fragment is dropped so that the start address compares equal to links, which are stored
  // without one. A requested depth of 7 becomes 3.
  SiteCrawl crawl(context, start->without_fragment(), std::move(wanted),
                  std::min(request.depth, max_crawl_depth));
  return crawl.run();
}

}  // namespace velmora

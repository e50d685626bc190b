#include "net/transfer.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "net/curl_failure.h"

namespace velmora::net_detail {
namespace {

// The most body one read gathers before the transfer pauses until the next read: one turn
// of libcurl reads on while the socket has data (a hundred TLS records at once). Each reader
// holds two such buffers, so this bounds a 16-connection download's memory.
constexpr std::size_t body_buffer_limit = 128 << 10;
// How often a wait asks the caller's cancellation check.
constexpr std::chrono::milliseconds cancel_poll{20};
constexpr long receive_buffer_size = 128 * 1024;

std::uint16_t status_of(std::string_view status_line) {
  // "HTTP/1.1 206 Partial Content" or "HTTP/2 200"
  std::size_t blank = status_line.find(' ');
  if (blank == std::string_view::npos) return 0;
  std::string_view digits = status_line.substr(blank + 1, 3);
  std::uint16_t status = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
  return ec == std::errc{} && end == digits.data() + digits.size() ? status : 0;
}

curl_slist* append(curl_slist* list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list, line.c_str());
  if (grown == nullptr) {
    curl_slist_free_all(list);
    throw std::bad_alloc();
  }
  return grown;
}

// libcurl drops a header given as "Name:" and sends "Name;" as an empty one.
std::string header_line(const Header& header) {
  return header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
}

curl_slist* build_header_list(const HopRequest& request) {
  curl_slist* list = nullptr;
  for (const Header& header : request.headers)
    list = append(list, header_line(header));
  // libcurl would add these to a request with a body; the caller names its own.
  if (!request.body.empty()) {
    if (!request.headers.contains("Content-Type")) list = append(list, "Content-Type:");
    list = append(list, "Expect:");
  }
  return list;
}

// HEAD asks for no body; any other method but a plain GET is named, and a body goes along.
bool set_method(CURL* easy, const HopRequest& r) {
  if (r.method == "HEAD") return curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
  if (r.method != "GET" || !r.body.empty()) {
    if (curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str()) != CURLE_OK) return false;
  }
  if (r.body.empty()) return true;
  return curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(r.body.size())) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data()) == CURLE_OK;
}

}  // namespace

Transfer::Transfer(std::shared_ptr<TransferLanes> lanes, HopRequest request, WaitLimits limits)
    : lanes_(std::move(lanes)),
      request_(std::move(request)),
      limits_(std::move(limits)),
      lane_(lanes_->take(request_.place)) {
  if (!open()) finish(CURLE_FAILED_INIT);
}

Transfer::~Transfer() {
  if (in_lane_) {
    // Stopped before its end: libcurl closes the connection rather than keep it half read.
    curl_multi_remove_handle(lane_->multi(), easy_);
    lane_->place.clear();
  }
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  curl_slist_free_all(header_list_);
  lanes_->give_back(std::move(lane_));
}

bool Transfer::open() {
  easy_ = curl_easy_init();
  if (easy_ == nullptr) return false;
  header_list_ = build_header_list(request_);
  const HopRequest& r = request_;
  bool ok = curl_easy_setopt(easy_, CURLOPT_URL, r.url.c_str()) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_USERAGENT, r.user_agent.c_str()) == CURLE_OK &&
            // An empty proxy and an empty bypass list keep libcurl off the proxy variables:
            // the client has chosen the proxy already.
            curl_easy_setopt(easy_, CURLOPT_PROXY, r.proxy.c_str()) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_NOPROXY, "") == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(r.connect_timeout.count())) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_TCP_KEEPALIVE, 1L) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, receive_buffer_size) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_SHARE, lanes_->share()) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_body) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this) == CURLE_OK &&
            lanes_->trust().apply_to(easy_);
  if (!ok || !set_method(easy_, r)) return false;
  if (r.url.starts_with("https:")) lanes_->trust().prepare(easy_);
  in_lane_ = curl_multi_add_handle(lane_->multi(), easy_) == CURLM_OK;
  return in_lane_;
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  static_cast<Transfer*>(self)->header_line(std::string_view(data, size * count));
  return size * count;
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  return static_cast<Transfer*>(self)->body_bytes(std::string_view(data, size * count));
}

void Transfer::header_line(std::string_view line) {
  if (head_done_) return;  // trailers of a chunked body
  if (line.starts_with("HTTP/")) {
    // A new head: after an informational 1xx answer the real one follows.
    status_ = status_of(line);
    head_lines_.clear();
    return;
  }
  if (line != "\r\n" && line != "\n") {
    head_lines_.append(line);
    return;
  }
  if (status_ >= 100 && status_ < 200 && status_ != 101) return;
  head_done_ = true;
}

std::size_t Transfer::body_bytes(std::string_view bytes) {
  if (body_.size() >= body_buffer_limit) {
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  head_done_ = true;
  body_.append(bytes);
  return bytes.size();
}

void Transfer::finish(CURLcode code) {
  finished_ = true;
  if (in_lane_) {
    curl_multi_remove_handle(lane_->multi(), easy_);
    in_lane_ = false;
    // A clean end leaves the connection in the lane for the next request to the same place.
    if (code == CURLE_OK) lane_->place = request_.place;
  }
  if (code != CURLE_OK) {
    long connect_status = 0;
    if (easy_ != nullptr) curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connect_status);
    error_ =
        curl_failure(code, error_buffer_, {request_.proxy_failure, connect_status, request_.proxy});
  } else if (!head_done_) {
    error_ = NetError{NetErrorKind::transfer, "The server's answer couldn't be read.",
                      "the transfer ended without a response head"};
  }
}

// One turn of the lane: waits up to `poll_limit` for the socket (or libcurl's own timer),
// then lets libcurl move the transfer on, which runs the callbacks on this thread.
void Transfer::step(std::chrono::milliseconds poll_limit) {
  if (poll_limit.count() > 0) {
    curl_multi_poll(lane_->multi(), nullptr, 0, static_cast<int>(poll_limit.count()), nullptr);
  }
  int running = 0;
  curl_multi_perform(lane_->multi(), &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(lane_->multi(), &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
      finish(message->data.result);
    }
  }
}

Transfer::WaitEnd Transfer::run_until(const std::function<bool()>& ready) {
  const SteadyTime stall_at = std::chrono::steady_clock::now() + limits_.stall;
  bool waited_for_nothing = false;  // the last turn brought nothing: wait before the next
  while (true) {
    const SteadyTime now = std::chrono::steady_clock::now();
    if (limits_.deadline && now >= *limits_.deadline) return WaitEnd::timed_out;
    if (ready()) return WaitEnd::ready;
    if (now >= stall_at) return WaitEnd::stalled;
    if (limits_.cancelled && limits_.cancelled()) return WaitEnd::cancelled;
    SteadyTime until = std::min(stall_at, limits_.deadline.value_or(stall_at));
    if (limits_.cancelled) until = std::min(until, now + cancel_poll);
    // Rounded up, so a wait never ends just short of its limit and spins.
    const auto poll_limit = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    step(waited_for_nothing ? std::max(poll_limit, std::chrono::milliseconds(1))
                            : std::chrono::milliseconds(0));
    waited_for_nothing = true;
  }
}

NetError Transfer::error_of(WaitEnd end) {
  switch (end) {
    case WaitEnd::stalled:
      return {NetErrorKind::stalled, std::string(stalled_message), "no data within the stall time"};
    case WaitEnd::timed_out:
      return {NetErrorKind::timeout, "The request took longer than its time limit.",
              "the request's time limit ran out"};
    default:
      return {NetErrorKind::cancelled, "The transfer was cancelled.", "cancelled by the caller"};
  }
}

std::expected<ResponseHead, NetError> Transfer::wait_head() {
  WaitEnd end = run_until([this] { return head_done_ || finished_; });
  if (end != WaitEnd::ready) return std::unexpected(error_of(end));
  if (!head_done_) return std::unexpected(*error_);
  return ResponseHead{status_, head_lines_};
}

std::expected<bool, NetError> Transfer::read_chunk(std::string& chunk) {
  WaitEnd end = run_until([this] { return !body_.empty() || finished_; });
  if (end != WaitEnd::ready) return std::unexpected(error_of(end));
  if (body_.empty()) {
    if (error_) return std::unexpected(*error_);
    return false;
  }
  chunk.clear();
  chunk.swap(body_);  // hands the reader's old buffer back for reuse
  if (paused_) {
    paused_ = false;
    // May hand over the held bytes at once, through on_body, on this thread.
    curl_easy_pause(easy_, CURLPAUSE_CONT);
  }
  return true;
}

}  // namespace velmora::net_detail

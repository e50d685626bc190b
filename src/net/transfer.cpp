/*
 * Runs HTTP transfers on one background thread that drives a libcurl multi handle, while other
 * threads wait for the results. TransferLoop queues start, stop and resume commands and wakes its
 * thread, which applies them, lets libcurl work and ends what has finished. The callbacks run on
 * that thread and fill a Transfer's head and body under its mutex; wait_head and read_chunk wait
 * on the same state. A full body buffer pauses the transfer until read_chunk empties it and posts
 * a resume.
 */
#include "net/transfer.h"

#include <algorithm>
#include <charconv>

#include "net/curl_failure.h"

namespace velmora::net_detail {
namespace {

// The body held for a slow reader before the transfer pauses: enough to keep a loopback
// transfer busy between two reads, small enough that 16 of them stay a few MiB.
constexpr std::size_t body_buffer_limit = 256 << 10;
// How often a wait asks the caller's cancellation check.
constexpr std::chrono::milliseconds cancel_poll{20};
// A long because curl_easy_setopt is variadic and reads this option as one.
constexpr long receive_buffer_size = 128 * 1024;

// Gives 0 when there is no blank or the three characters after it aren't all digits; "HTTP/2 200"
// gives 200.
std::uint16_t status_of(std::string_view status_line) {
  // "HTTP/1.1 206 Partial Content" or "HTTP/2 200"
  std::size_t blank = status_line.find(' ');
  if (blank == std::string_view::npos) return 0;
  std::string_view digits = status_line.substr(blank + 1, 3);
  std::uint16_t status = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
  return ec == std::errc{} && end == digits.data() + digits.size() ? status : 0;
}

// Takes over the list: a failed append leaves the old list allocated, so it is freed before the
// throw.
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
    // Added directly, since header_line would turn the empty value into "Content-Type;" and so
    // send the header instead of suppressing it.
    if (!request.headers.contains("Content-Type")) list = append(list, "Content-Type:");
    list = append(list, "Expect:");
  }
  return list;
}

// HEAD asks for no body; any other method but a plain GET is named, and a body goes along.
bool set_method(CURL* easy, const HopRequest& r) {
  if (r.method == "HEAD") return curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
  // A GET with a body has to be named too, because setting POSTFIELDS makes libcurl send a POST.
  if (r.method != "GET" || !r.body.empty()) {
    if (curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str()) != CURLE_OK) return false;
  }
  if (r.body.empty()) return true;
  // The explicit size lets the body contain zero bytes. libcurl keeps only the pointer, so the
  // body has to outlive the handle, as request_ does.
  return curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(r.body.size())) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data()) == CURLE_OK;
}

}  // namespace

Transfer::Transfer(HopRequest request, WaitLimits limits)
    : request_(std::move(request)), limits_(std::move(limits)) {}

Transfer::~Transfer() {
  close_handle();
}

// Called on the loop's thread. Returns null, with everything released, when libcurl refuses the
// handle or an option.
CURL* Transfer::open(TransferLoop& loop) {
  loop_ = &loop;
  easy_ = curl_easy_init();
  if (easy_ == nullptr) return nullptr;
  header_list_ = build_header_list(request_);
  const HopRequest& r = request_;
  // The chain stops at the first refused option. Without SUPPRESS_CONNECT_HEADERS a proxy's reply
  // to CONNECT would reach header_line and pass for the response head. The header list and error
  // buffer are used by libcurl during the transfer, so they are members.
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
            curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_body) == CURLE_OK &&
            curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this) == CURLE_OK;
  if (!ok || !set_method(easy_, r)) {
    close_handle();
    return nullptr;
  }
  return easy_;
}

// The handle goes before the header list it refers to. Both pointers are reset, so a second call,
// such as the destructor's, does nothing.
void Transfer::close_handle() {
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  easy_ = nullptr;
  curl_slist_free_all(header_list_);
  header_list_ = nullptr;
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  static_cast<Transfer*>(self)->header_line(std::string_view(data, size * count));
  return size * count;
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  return static_cast<Transfer*>(self)->body_bytes(std::string_view(data, size * count));
}

void Transfer::header_line(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (head_done_) return;  // trailers of a chunked body
  if (line.starts_with("HTTP/")) {
    // A new head: after an informational 1xx answer the real one follows.
    status_ = status_of(line);
    // Drops the headers of an earlier head, so the caller sees only those of the last one.
    head_lines_.clear();
    return;
  }
  if (line != "\r\n" && line != "\n") {
    head_lines_.append(line);
    return;
  }
  // The blank line after a 1xx head doesn't complete the answer, except for 101, which is final.
  if (status_ >= 100 && status_ < 200 && status_ != 101) return;
  head_done_ = true;
  changed_.notify_all();
}

std::size_t Transfer::body_bytes(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  // Tested before appending, so the buffer may pass the limit by one delivery. After a pause
  // libcurl delivers the same bytes again, so none are kept here. The buffer isn't empty at this
  // point, so the reader has something to take and will then post the resume.
  if (body_.size() >= body_buffer_limit) {
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  head_done_ = true;
  body_.append(bytes);
  changed_.notify_all();
  return bytes.size();
}

void Transfer::finish(CURLcode code) {
  std::lock_guard lock(mutex_);
  finished_ = true;
  if (code != CURLE_OK) {
    long connect_status = 0;
    // Needs the live handle, so finish has to come before close_handle; the handle is null when
    // open failed.
    if (easy_ != nullptr) curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connect_status);
    error_ =
        curl_failure(code, error_buffer_, {request_.proxy_failure, connect_status, request_.proxy});
  } else if (!head_done_) {
    error_ = NetError{NetErrorKind::transfer, "The server's answer couldn't be read.",
                      "the transfer ended without a response head"};
  }
  changed_.notify_all();
}

Transfer::WaitEnd Transfer::wait(std::unique_lock<std::mutex>& lock,
                                 const std::function<bool()>& ready) {
  // Each call gets the full stall time, while the deadline is one fixed moment for all calls.
  const SteadyTime stall_at = std::chrono::steady_clock::now() + limits_.stall;
  while (true) {
    SteadyTime now = std::chrono::steady_clock::now();
    // Checked before `ready`, so a transfer that keeps delivering data still ends at its time
    // limit.
    if (limits_.deadline && now >= *limits_.deadline) return WaitEnd::timed_out;
    if (ready()) return WaitEnd::ready;
    if (now >= stall_at) return WaitEnd::stalled;
    SteadyTime until = std::min(stall_at, limits_.deadline.value_or(stall_at));
    // Shortens the sleep to 20 ms steps when there is a cancellation check to ask.
    if (limits_.cancelled) until = std::min(until, now + cancel_poll);
    changed_.wait_until(lock, until, ready);
    if (ready()) return WaitEnd::ready;
    if (limits_.cancelled) {
      // The caller's function runs without the mutex, so libcurl's callbacks aren't held up
      // meanwhile. The state may change in that gap; the next round tests it again.
      lock.unlock();
      bool cancelled = limits_.cancelled();
      lock.lock();
      if (cancelled) return WaitEnd::cancelled;
    }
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
  std::unique_lock lock(mutex_);
  WaitEnd end = wait(lock, [this] { return head_done_ || finished_; });
  if (end != WaitEnd::ready) return std::unexpected(error_of(end));
  // A transfer that finished without a head has error_ set by finish in both of its branches. A
  // failure after the head is left for read_chunk to report.
  if (!head_done_) return std::unexpected(*error_);
  return ResponseHead{status_, head_lines_};
}

std::expected<bool, NetError> Transfer::read_chunk(std::string& chunk) {
  std::unique_lock lock(mutex_);
  WaitEnd end = wait(lock, [this] { return !body_.empty() || finished_; });
  if (end != WaitEnd::ready) return std::unexpected(error_of(end));
  // Buffered bytes are handed out before an error or the end is reported. False means the body is
  // complete.
  if (body_.empty()) {
    if (error_) return std::unexpected(*error_);
    return false;
  }
  chunk.clear();
  chunk.swap(body_);  // hands the reader's old buffer back for reuse
  if (paused_) {
    paused_ = false;
    // Unlocked first, so that the loop's mutex isn't taken while this one is held.
    lock.unlock();
    loop_->resume(shared_from_this());
  }
  return true;
}

namespace {

CURLM* new_multi_handle() {
  // Once per process, before the first handle; thread-safe from function-local statics.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  CURLM* multi = global == CURLE_OK ? curl_multi_init() : nullptr;
  if (multi == nullptr) throw std::bad_alloc();
  return multi;
}

}  // namespace

TransferLoop::TransferLoop() : multi_(new_multi_handle()) {
  // Separate connections per transfer: segments of one file must not share one HTTP/2
  // connection, or a server's per-connection limit would apply to all of them together.
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
  // libcurl bounds the idle connections of the whole pool, not of each host: room for
  // 16 connections to each of 8 hosts.
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 128L);
  // Started last, when the multi handle is fully set up.
  thread_ = std::thread([this] { run(); });
}

// The thread is joined before the multi handle is freed, because run still uses it to end the
// transfers that are left.
TransferLoop::~TransferLoop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
}

void TransferLoop::start(std::shared_ptr<Transfer> transfer) {
  post({Action::start, std::move(transfer)});
}

void TransferLoop::stop(std::shared_ptr<Transfer> transfer) {
  post({Action::stop, std::move(transfer)});
}

void TransferLoop::resume(std::shared_ptr<Transfer> transfer) {
  post({Action::resume, std::move(transfer)});
}

void TransferLoop::post(Command command) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
  }
  // curl_multi_wakeup may be called from another thread. A wake-up that arrives before the poll
  // makes the next poll return at once, so a command doesn't wait out the poll's 1000 ms.
  curl_multi_wakeup(multi_);
}

void TransferLoop::run() {
  while (true) {
    std::vector<Command> commands;
    bool stopping;
    {
      std::lock_guard lock(mutex_);
      // Takes the whole queue at once, so the commands are applied without holding the mutex.
      commands.swap(commands_);
      stopping = stopping_;
    }
    for (const Command& command : commands)
      apply(command);
    // Tested after the commands, so that a transfer queued just before shutdown is started, then
    // ended below, and its waiting thread is released.
    if (stopping) break;
    int running = 0;
    curl_multi_perform(multi_, &running);
    collect_finished();
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
  while (!running_.empty())
    end(running_.begin()->first, CURLE_ABORTED_BY_CALLBACK);
}

void TransferLoop::apply(const Command& command) {
  Transfer& transfer = *command.transfer;
  switch (command.action) {
    case Action::start: {
      CURL* easy = transfer.open(*this);
      if (easy == nullptr || curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        // The transfer never entered running_, so the failure is reported here directly.
        transfer.finish(CURLE_FAILED_INIT);
        transfer.close_handle();
        return;
      }
      // The map shares ownership, which keeps the transfer alive while libcurl holds pointers to
      // it.
      running_.emplace(easy, command.transfer);
      return;
    }
    case Action::stop:
      // The transfer may have ended while the command was queued; its handle is null then.
      if (transfer.easy() != nullptr && running_.contains(transfer.easy())) {
        end(transfer.easy(), CURLE_ABORTED_BY_CALLBACK);
      }
      return;
    case Action::resume:
      if (transfer.easy() != nullptr && running_.contains(transfer.easy())) {
        // May call on_body before it returns, which locks the transfer's mutex, so that mutex must
        // not be held here.
        curl_easy_pause(transfer.easy(), CURLPAUSE_CONT);
      }
      return;
  }
}

void TransferLoop::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    // The message is invalid once its handle is removed, so both values are read before `end`
    // runs.
    if (message->msg == CURLMSG_DONE) end(message->easy_handle, message->data.result);
  }
}

void TransferLoop::end(CURL* easy, CURLcode code) {
  // The extracted node keeps the transfer alive to the end of this function, even if the map was
  // its last owner.
  auto node = running_.extract(easy);
  if (node.empty()) return;
  // libcurl requires the handle to leave the multi handle before it is cleaned up.
  curl_multi_remove_handle(multi_, easy);
  node.mapped()->finish(code);
  node.mapped()->close_handle();
}

}  // namespace velmora::net_detail

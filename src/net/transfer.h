#pragma once
// The inside of the HTTP client: one Transfer per request hop and one TransferLoop per client.
//
// The loop thread owns libcurl's multi handle and every easy handle; other threads reach it
// only through start/stop/resume, which queue a command and wake it. A Transfer is shared by
// the loop and the one thread that waits on it: libcurl's callbacks (on the loop thread) fill
// in the head and a bounded body buffer under the transfer's mutex; when the buffer is full
// the transfer pauses until the reader has taken it. The waiting side never calls libcurl.

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/header_list.h"
#include "net/http_client.h"
#include "net/net_error.h"

namespace velmora::net_detail {

using SteadyTime = std::chrono::steady_clock::time_point;

struct WaitLimits {
  std::chrono::milliseconds stall;
  std::optional<SteadyTime> deadline;
  CancelCheck cancelled;
};

// What one hop sends; the headers are already checked.
struct HopRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  std::string body;
  std::string user_agent;
  std::string proxy;          // empty: no proxy
  std::string proxy_failure;  // the sentence for a proxy that fails; empty without a proxy
  std::chrono::milliseconds connect_timeout;
  std::string ca_file;  // empty: the system's certificate authorities
};

struct ResponseHead {
  std::uint16_t status = 0;
  std::string raw;  // the header lines as received
};

class TransferLoop;

class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  Transfer(HopRequest request, WaitLimits limits);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The waiting side.
  std::expected<ResponseHead, NetError> wait_head();
  std::expected<bool, NetError> read_chunk(std::string& chunk);
  const HopRequest& request() const { return request_; }

  // The loop side.
  CURL* open(TransferLoop& loop);  // builds the easy handle; null when libcurl refuses
  CURL* easy() const { return easy_; }
  void finish(CURLcode code);
  void close_handle();  // after the handle left the multi handle

 private:
  enum class WaitEnd { ready, stalled, timed_out, cancelled };

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  void header_line(std::string_view line);
  std::size_t body_bytes(std::string_view bytes);
  WaitEnd wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);
  static NetError error_of(WaitEnd end);

  const HopRequest request_;
  const WaitLimits limits_;
  TransferLoop* loop_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint16_t status_ = 0;
  std::string head_lines_;
  bool head_done_ = false;
  std::string body_;
  bool paused_ = false;
  bool finished_ = false;
  std::optional<NetError> error_;
};

class TransferLoop {
 public:
  TransferLoop();
  ~TransferLoop();  // ends every transfer still running and joins the thread
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  void start(std::shared_ptr<Transfer> transfer);
  void stop(std::shared_ptr<Transfer> transfer);
  void resume(std::shared_ptr<Transfer> transfer);

 private:
  enum class Action { start, stop, resume };
  struct Command {
    Action action;
    std::shared_ptr<Transfer> transfer;
  };

  void post(Command command);
  void run();
  void apply(const Command& command);
  void collect_finished();
  void end(CURL* easy, CURLcode code);

  CURLM* multi_;
  std::mutex mutex_;
  std::vector<Command> commands_;
  bool stopping_ = false;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> running_;  // loop thread only
  std::thread thread_;
};

}  // namespace velmora::net_detail

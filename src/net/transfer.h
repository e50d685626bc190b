#pragma once
// The inside of the HTTP client: one Transfer per request hop, run by the thread that waits
// on it.
//
// A Transfer takes a lane from the client's pool (transfer_lanes.h) and moves it forward
// only while its one waiting thread asks for the head or the next chunk: libcurl's callbacks
// run inside those calls, on that thread, and fill in the head and a bounded body buffer;
// when the buffer is full the transfer pauses until the reader has taken it. So the work of
// a transfer (TLS included) runs on the thread that uses it, and nothing else touches its
// handles. Destroying a Transfer stops it wherever it stands and gives the lane back.
// Used by one thread at a time.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/cancel_check.h"
#include "net/header_list.h"
#include "net/net_error.h"
#include "net/transfer_lanes.h"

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
  // Where the connection goes (scheme, host, port and proxy): which pooled lane fits.
  std::string place;
};

struct ResponseHead {
  std::uint16_t status = 0;
  std::string raw;  // the header lines as received
};

class Transfer {
 public:
  Transfer(std::shared_ptr<TransferLanes> lanes, HopRequest request, WaitLimits limits);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  std::expected<ResponseHead, NetError> wait_head();
  std::expected<bool, NetError> read_chunk(std::string& chunk);

 private:
  enum class WaitEnd { ready, stalled, timed_out, cancelled };

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  bool open();  // builds the easy handle and adds it to the lane; false when libcurl refuses
  void header_line(std::string_view line);
  std::size_t body_bytes(std::string_view bytes);
  WaitEnd run_until(const std::function<bool()>& ready);
  void step(std::chrono::milliseconds poll_limit);
  void finish(CURLcode code);
  static NetError error_of(WaitEnd end);

  const std::shared_ptr<TransferLanes> lanes_;
  const HopRequest request_;
  const WaitLimits limits_;
  std::unique_ptr<TransferLane> lane_;
  CURL* easy_ = nullptr;
  bool in_lane_ = false;  // the easy handle is in the lane's multi handle
  curl_slist* header_list_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  std::uint16_t status_ = 0;
  std::string head_lines_;
  bool head_done_ = false;
  std::string body_;
  bool paused_ = false;
  bool finished_ = false;
  std::optional<NetError> error_;
};

}  // namespace velmora::net_detail

#pragma once
// One call of a command by the page, as a bridge delivers it: the name, the argument object and
// the channel that answers the page's pending call. The reply is JSON text: resolved with the
// command's value (`null` when it has none) or rejected with a CommandError object or a plain
// JSON string. A call is answered exactly once; a channel dropped unanswered answers nothing, so
// every path of a command must reply.
//
// The reply function may be called from any thread; the bridge that made it moves the answer to
// wherever the page lives.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/error.h"
#include "core/json/value.h"

namespace velmora {

struct CommandReply {
  bool ok = true;    // resolve (true) or reject (false)
  std::string json;  // the value, as JSON text
  friend bool operator==(const CommandReply&, const CommandReply&) = default;
};

class ReplyChannel {
 public:
  using Send = std::function<void(CommandReply)>;

  ReplyChannel() = default;
  explicit ReplyChannel(Send send) : send_(std::make_shared<Send>(std::move(send))) {}

  // Answers the call; later answers are dropped.
  void send(CommandReply reply) {
    auto send = std::exchange(send_, nullptr);
    if (send && *send) (*send)(std::move(reply));
  }
  void resolve(std::string json) { send({true, std::move(json)}); }
  void reject(std::string json) { send({false, std::move(json)}); }
  bool answered() const { return send_ == nullptr; }

 private:
  std::shared_ptr<Send> send_;
};

struct CommandCall {
  std::string name;
  json::Value args;  // a JSON object; anything else reads as having no keys
  ReplyChannel reply;
};

// The argument object of a call as every bridge (and every test) reads its body: an empty body
// is the empty object, and a key given twice is kept twice, so that reading it refuses the call.
std::expected<json::Value, json::Error> parse_command_args(std::string_view body);

}  // namespace velmora

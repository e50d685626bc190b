#pragma once
// Commands over a real Manager (a store in a temporary folder, jobs on the fake engines) and a
// FakeCommandHost with the states set-up registers: the Manager, OpenUrls and WhenDonePending.
// call() runs one command through the dispatcher as the page would and waits for its answer;
// call_now() also checks that it was answered before the dispatcher returned.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "commands/command_reply.h"
#include "commands/dispatcher.h"
#include "commands/manager_state.h"
#include "commands/open_urls.h"
#include "commands/when_done_pending.h"
#include "unit/commands/fake_command_host.h"
#include "unit/manager/runner_fixture.h"

namespace velmora::test {

class CommandsFixture : public RunnerFixture {
 protected:
  CommandsFixture() { secret_store = host.secret_store(); }

  void SetUp() override {
    RunnerFixture::SetUp();
    host.states().manage(manager);
    host.states().manage(urls);
    host.states().manage(pending);
  }

  CommandReply call(std::string name, std::string_view args = "{}") {
    ReplySlot slot;
    auto invocation = make_call(std::move(name), args, slot);
    EXPECT_TRUE(handle_invoke(host, invocation)) << invocation.name;
    return slot.wait();
  }

  // For inline and sync commands: the answer is there when the dispatcher returns.
  CommandReply call_now(std::string name, std::string_view args = "{}") {
    ReplySlot slot;
    auto invocation = make_call(std::move(name), args, slot);
    EXPECT_TRUE(handle_invoke(host, invocation)) << invocation.name;
    EXPECT_EQ(slot.count(), 1u) << invocation.name << " answered later";
    return slot.wait();
  }

  static CommandReply resolved(std::string json) { return {true, std::move(json)}; }
  static CommandReply rejected(std::string json) { return {false, std::move(json)}; }
  static CommandReply rejected_text(std::string_view text) { return {false, reply_json(text)}; }
  static CommandReply rejected_error(std::string_view code, std::string_view message) {
    return {false, fmt::format(R"({{"code":"{}","message":{}}})", code, reply_json(message))};
  }
  static CommandReply info_reply(const DownloadInfo& info) { return {true, reply_json(info)}; }

  // A resolved reply read as a T.
  template <class T>
  static T read_reply(const CommandReply& reply) {
    EXPECT_TRUE(reply.ok) << reply.json;
    auto value = json::parse(reply.json);
    T out{};
    if (!value || !json::detail::read_any(*value, out))
      ADD_FAILURE() << "unreadable reply " << reply.json;
    return out;
  }

  FakeCommandHost host;
  std::shared_ptr<OpenUrls> urls = std::make_shared<OpenUrls>();
  std::shared_ptr<WhenDonePending> pending = std::make_shared<WhenDonePending>();
};

}  // namespace velmora::test

namespace velmora {
inline void PrintTo(const CommandReply& reply, std::ostream* out) {
  *out << (reply.ok ? "resolved " : "rejected ") << reply.json;
}
}  // namespace velmora

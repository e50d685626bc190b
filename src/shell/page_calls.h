#pragma once
// PageCalls: where every call of the page lands, whichever bridge carried it (the web view's own
// or the test bridge). A name beginning with "plugin:" asks for an operation of the shell itself
// ("plugin:opener|open_url"), which runs only when the window's capability admits it (and never
// with a program the page names: links open in the desktop's default program); every other
// name goes to the command dispatcher, which matches it before the body is read. The argument
// body is the JSON text of one object, read by parse_command_args as in every bridge and test.
// Unknown commands, forbidden operations and bodies that are not JSON are refused with one JSON
// string.
//
// call() runs on the thread that delivered the call; the reply may come from any thread. The
// references given at construction must outlive every call.

#include <string>
#include <string_view>

#include "app/app_context.h"
#include "commands/command_call.h"
#include "commands/command_host.h"
#include "platform/link_opener.h"

namespace velmora {

class PageCalls {
 public:
  PageCalls(CommandHost& host, const AppContext& context, LinkOpener& opener)
      : host_(host), context_(context), opener_(opener) {}

  void call(std::string name, std::string_view body, ReplyChannel reply);

 private:
  void call_operation(std::string_view operation, const json::Value& args, ReplyChannel& reply);

  CommandHost& host_;
  const AppContext& context_;
  LinkOpener& opener_;
};

}  // namespace velmora

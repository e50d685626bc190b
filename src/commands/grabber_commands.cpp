#include "commands/grabber_commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/grabber_stop_state.h"
#include "commands/manager_state.h"
#include "grabber/site_crawl.h"
#include "net/proxy_setting.h"

namespace velmora {

void grabber_scan(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  if (!manager) return;
  auto stop = args.state<GrabberStop>();
  if (!stop) return;
  GrabberRequest request;
  if (!args.arg("url", request.url) || !args.arg("depth", request.depth) ||
      !args.arg("types", request.types)) {
    return;
  }

  // First of all, so that an older crawl ends even when this one fails at once.
  const std::uint64_t generation = stop->begin_crawl();
  // The crawl writes the start line itself, once it has parsed the address.
  CrawlContext context{
      .client = http_client_options(manager->snapshot_settings(), manager->secret_reader()),
      .stop = stop,
      .generation = generation,
      .on_progress =
          [&events = host.events()](const GrabberProgress& progress) {
            events.emit(grabber_progress_event, reply_json(progress));
          },
  };
  auto result = crawl_site(request, context);
  if (!result) {
    write_command_error(call.reply, command_error(CommandErrorCode::error, result.error()));
    return;
  }
  call.reply.resolve(reply_json(*result));
}

void grabber_stop(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto stop = args.state<GrabberStop>();
  if (!stop) return;
  stop->stop();
  call.reply.resolve("null");
}

}  // namespace velmora

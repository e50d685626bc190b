/*
 * Turns each call from the page into one operation on a download or on the whole list and settles
 * the call's reply. Commands that take an `id` go through with_download, which reads the Manager
 * and the id and hands both to the command's lambda; the lambda reads further arguments, acts and
 * replies. A failed argument read ends the command with a bare return, since the call has been
 * refused by then. The queue and speed limit commands look the record up again after the change,
 * so the page gets the stored state.
 */
#include "commands/download_commands.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/manager_state.h"
#include "manager/add_download.h"
#include "manager/download_removal.h"
#include "manager/job_actions.h"
#include "manager/link_refresh.h"
#include "manager/queue_moves.h"
#include "manager/site_logins.h"
#include "manager/speed_limits.h"

namespace velmora::commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view file_gone_message = "The file isn't there any more.";

// Reads the Manager and `id`, then `act(args, manager, id)`; nothing more once the call was
// refused. `args` reads the command's further arguments.
template <class Act>
void with_download(CommandHost& host, CommandCall& call, Act&& act) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  std::uint64_t id = 0;
  // The Manager is tested first, so without one `id` isn't read and `act` doesn't run. `act` runs
  // before this returns, which is why the lambdas may capture `call` by reference.
  if (!manager || !args.arg("id", id)) return;
  act(args, manager, id);
}

// The same for a command that answers null whatever became of the download.
template <class Act>
void act_on_download(CommandHost& host, CommandCall& call, Act&& act) {
  with_download(host, call,
                [&](CommandArgs&, const std::shared_ptr<Manager>& manager, std::uint64_t id) {
                  act(manager, id);
                  call.reply.resolve("null");
                });
}

CommandError download_gone() {
  return command_error(CommandErrorCode::error, std::string(download_gone_message));
}

// The record after a change, or "That download is no longer in the list.".
std::expected<DownloadInfo, CommandError> fresh_info(const Manager& manager, std::uint64_t id) {
  // This lookup is separate from the change before it: a download removed in between gives the
  // error even though the change was made.
  if (auto info = manager.get_download_info(id)) return *info;
  return std::unexpected(download_gone());
}

// Whether the file system can tell what `path` is; the type when it can.
std::optional<fs::file_type> file_type_of(const fs::path& path) {
  // The error_code overload keeps fs::status from throwing. It follows symbolic links, so a link
  // whose target is gone counts as not found.
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || status.type() == fs::file_type::not_found) return std::nullopt;
  return status.type();
}

// The finished file of download `id` while it is on disk.
std::expected<fs::path, std::string> make_download_file_path(const Manager& manager,
                                                             std::uint64_t id) {
  auto info = manager.get_download_info(id);
  // The tests run from left to right so that neither optional is read while empty. Only existence
  // counts here, so a directory at that path passes too.
  if (!info || !info->file || !file_type_of(*info->file)) {
    return std::unexpected(std::string(file_gone_message));
  }
  return fs::path(*info->file);
}

void reply_file_action(ReplyChannel& reply, const std::expected<void, std::string>& done) {
  if (done) {
    reply.resolve("null");
  } else {
    reject_with_text(reply, done.error());
  }
}

bool is_web_address(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

}  // namespace

void start_download(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  DownloadRequest request;
  if (!manager || !args.arg("request", request)) return;
  reply_result(call.reply, add_from_probe(manager, request));
}

void pause_download(CommandHost& host, CommandCall& call) {
  act_on_download(host, call,
                  [](const auto& manager, std::uint64_t id) { pause_job(*manager, id); });
}

void resume_download(CommandHost& host, CommandCall& call) {
  act_on_download(host, call,
                  [](const auto& manager, std::uint64_t id) { resume_job(manager, id); });
}

void cancel_download(CommandHost& host, CommandCall& call) {
  act_on_download(host, call,
                  [](const auto& manager, std::uint64_t id) { cancel_job(manager, id); });
}

// Uses with_download because the page gets remove_from_list's own result, success or error, not a
// fixed null.
void remove_download(CommandHost& host, CommandCall& call) {
  with_download(host, call, [&](CommandArgs&, const auto& manager, std::uint64_t id) {
    reply_result(call.reply, remove_from_list(manager, id));
  });
}

void move_download(CommandHost& host, CommandCall& call) {
  with_download(host, call, [&](CommandArgs& args, const auto& manager, std::uint64_t id) {
    std::int32_t delta = 0;
    if (!args.arg("delta", delta)) return;
    // The qualified name picks the operation on the Manager, not this command of the same name.
    // Its outcome isn't looked at, so the answer is null even if nothing moved.
    velmora::move_download(*manager, id, delta);
    call.reply.resolve("null");
  });
}

void list_downloads(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  if (!manager) return;
  call.reply.resolve(manager->downloads_json());
}

void open_download(CommandHost& host, CommandCall& call) {
  with_download(host, call, [&](CommandArgs&, const auto& manager, std::uint64_t id) {
    auto file = make_download_file_path(*manager, id);
    if (!file) return reject_with_text(call.reply, file.error());
    reply_file_action(call.reply, host.opener().open_path(*file));
  });
}

void reveal_download(CommandHost& host, CommandCall& call) {
  with_download(host, call, [&](CommandArgs&, const auto& manager, std::uint64_t id) {
    auto file = make_download_file_path(*manager, id);
    if (!file) return reject_with_text(call.reply, file.error());
    reply_file_action(call.reply, host.revealer().show_item(*file));
  });
}

void open_download_folder(CommandHost& host, CommandCall& call) {
  with_download(host, call, [&](CommandArgs&, const auto& manager, std::uint64_t id) {
    auto target = manager->download_place(id);
    if (!target) return reject_with_text(call.reply, download_gone_message);
    // A file that exists is shown selected in its folder. With no file recorded, one missing from
    // the disk, or a directory in its place, control falls through and the folder itself is
    // opened. For a recorded file that was deleted, file_type_of gives none, `type &&` fails and
    // the last line runs.
    if (target->file) {
      const auto type = file_type_of(*target->file);
      if (type && *type != fs::file_type::directory) {
        return reply_file_action(call.reply, host.revealer().show_item(*target->file));
      }
    }
    reply_file_action(call.reply, host.opener().open_path(target->folder));
  });
}

void refresh_link(CommandHost& host, CommandCall& call) {
  with_download(host, call, [&](CommandArgs& args, const auto& manager, std::uint64_t id) {
    std::string url;
    if (!args.arg("url", url)) return;
    reply_result(call.reply, refresh_job_url(manager, id, url));
  });
}

void recapture_link(CommandHost& host, CommandCall& call) {
  with_download(host, call, [&](CommandArgs&, const auto& manager, std::uint64_t id) {
    // Armed before the page is opened, so a link caught as soon as the page loads already finds
    // the wait set. If arming fails, no page is opened.
    if (auto armed = set_recapture_wait(*manager, id); !armed) {
      return write_command_error(call.reply, armed.error());
    }
    // The wait stays armed whatever becomes of the page.
    auto info = manager->get_download_info(id);
    // False tells the page that the wait is set but no address was opened, for instance when the
    // record holds no page address.
    if (!info || !info->page_url || !is_web_address(*info->page_url)) {
      return call.reply.resolve("false");
    }
    if (auto opened = host.opener().open_address(*info->page_url); !opened) {
      return write_command_error(call.reply,
                                 command_error(CommandErrorCode::error, opened.error()));
    }
    call.reply.resolve("true");
  });
}

void set_download_queue(CommandHost& host, CommandCall& call) {
  with_download(host, call, [&](CommandArgs& args, const auto& manager, std::uint64_t id) {
    std::string queue;
    if (!args.arg("queue", queue)) return;
    auto moved = move_to_queue(manager, id, queue);
    if (!moved) return write_command_error(call.reply, moved.error());
    reply_result(call.reply, fresh_info(*manager, id));
  });
}

void set_download_limit(CommandHost& host, CommandCall& call) {
  with_download(host, call, [&](CommandArgs& args, const auto& manager, std::uint64_t id) {
    std::uint64_t kbps = 0;
    if (!args.arg("kbps", kbps)) return;
    // No result is checked here; an id that has left the list shows up as the error from
    // fresh_info.
    set_download_speed_limit(*manager, id, kbps);
    reply_result(call.reply, fresh_info(*manager, id));
  });
}

void save_login(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  std::string site;
  std::string user;
  std::string password;
  bool remember = false;
  // The first refused argument stops the chain, so save_site_login runs with all four values or
  // not at all.
  if (!manager || !args.arg("host", site) || !args.arg("user", user) ||
      !args.arg("password", password) || !args.arg("remember", remember)) {
    return;
  }
  reply_result(call.reply, save_site_login(*manager, site, user, password, remember));
}

}  // namespace velmora::commands

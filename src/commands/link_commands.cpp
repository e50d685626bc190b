/*
 * Feeds links to the downloads, mostly through one background path that batch_add and add_list
 * share. Each builds a ListAdd, answers with its count and passes the list to spawn_list_add; the
 * task then walks the items in run_list_add, and add_one probes each and adds it by quality. The
 * task holds its own share of the Manager but only a reference to the EventEmitter, which has to
 * outlive it. The other commands answer on the calling thread without a task.
 */
#include "commands/link_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/list_request.h"
#include "commands/manager_state.h"
#include "commands/open_urls.h"
#include "commands/probe_reply.h"
#include "core/json/writer.h"
#include "core/text_file.h"
#include "core/unicode.h"
#include "manager/add_download.h"
#include "manager/probe_url.h"
#include "media/quality_add.h"

namespace velmora::commands {
namespace {

// A list of links bigger than this is refused; one of exactly this size is read.
constexpr std::size_t link_list_max_bytes = 1'048'576;
constexpr std::string_view link_list_too_big =
    "That file is too big for a list of links (over 1 MB).";

// What one background add is to do for each of its links.
struct ListItem {
  // Entries queued by add_list all carry the list's address here; `item` tells them apart. A plain
  // link has none.
  std::string link;
  std::optional<std::uint32_t> item;
};

struct ListAdd {
  char probe_letter = 'b';
  std::vector<ListItem> items;
  std::string quality;
  std::string queue;
  std::optional<std::string> subfolder;
  bool numbered = false;
};

// Probes one link and adds the option the quality word picks; true when a download was added.
bool add_one(const std::shared_ptr<Manager>& manager, const ListAdd& add, const ListItem& item) {
  // The same id names the probe and the request, which ties the add to this link's probe result.
  const std::string probe_id = next_probe_id(add.probe_letter);
  auto probed = probe_link(*manager, probe_id, item.link, std::nullopt, item.item);
  if (!probed) return false;
  DownloadRequest request;
  request.probe_id = probe_id;
  request.queue = add.queue;
  // The number is the entry's index, not its place in the selection: picking entries 3 and 7 gives
  // 3 and 7.
  if (add.numbered) request.number = item.item;
  request.subfolder = add.subfolder;
  return add_by_quality(manager, std::move(*probed), add.quality, std::move(request));
}

// One link after the other, each step told to the page. A program on its way out stops here.
void run_list_add(const std::shared_ptr<Manager>& manager, EventEmitter& events,
                  const ListAdd& add) {
  BatchProgress progress;
  progress.total = add.items.size();
  for (const ListItem& item : add.items) {
    // Tested between links only, so an exit can leave the last event with `done` below `total`.
    if (manager->closing()) return;
    // The conditional yields the counter itself, so exactly one goes up, and added plus skipped
    // equals done in each event. Of three links with the second failing, added/skipped run 1/0,
    // 1/1, 2/1.
    ++(add_one(manager, add, item) ? progress.added : progress.skipped);
    ++progress.done;
    events.emit("batch-progress", reply_json(progress));
  }
}

void spawn_list_add(CommandHost& host, std::shared_ptr<Manager> manager, ListAdd add) {
  // No items, no task and no progress events; the caller still answers with 0.
  if (add.items.empty()) return;
  // The lambda owns the Manager pointer and the list because the command may return before the
  // task is done.
  host.runtime().spawn_blocking([&events = host.events(), manager = std::move(manager),
                                 add = std::move(add)] { run_list_add(manager, events, add); });
}

// The texts that are http(s) links, trimmed, each once, in their order.
std::vector<ListItem> kept_links(const std::vector<std::string>& texts) {
  std::vector<ListItem> kept;
  for (const std::string& text : texts) {
    const std::string_view link = unicode::trim_white_space(text);
    if (!link.starts_with("https://") && !link.starts_with("http://")) continue;
    // Compared after trimming and as exact text: a link and the same link with a trailing space
    // become one, while a difference in letter case keeps both.
    if (std::ranges::any_of(kept, [&](const ListItem& k) { return k.link == link; })) continue;
    kept.push_back({std::string(link), std::nullopt});
  }
  return kept;
}

CommandError list_file_error(std::string message) {
  return command_error(CommandErrorCode::error, std::move(message));
}

// The chosen file's text; none when the dialog was closed.
std::expected<std::optional<std::string>, CommandError> read_link_list(FileDialogs& dialogs) {
  FileDialogRequest request;
  request.filters = {FileTypeFilter{"Text", {"txt", "csv", "list"}}};
  auto file = dialogs.open_file(request);
  if (!file) return std::nullopt;
  auto text = read_text_file(*file, link_list_max_bytes);
  if (text) return std::move(*text);
  // Only this fault gets a wording of its own; others pass on the reader's message.
  if (text.error().fault == TextFileFault::too_big) {
    return std::unexpected(list_file_error(std::string(link_list_too_big)));
  }
  return std::unexpected(list_file_error(std::move(text.error().message)));
}

}  // namespace

void write_json(json::Writer& w, const BatchProgress& p) {
  w.begin_object();
  w.field("done", p.done);
  w.field("total", p.total);
  w.field("added", p.added);
  w.field("skipped", p.skipped);
  w.end_object();
}

void probe_url(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  std::string url;
  std::optional<std::uint32_t> item;
  if (!manager || !args.arg("url", url) || !args.arg("item", item)) return;
  auto probed = velmora::probe_url(*manager, url, item);
  // Rejected with the bare text of the failure, where pick_link_list answers with a CommandError.
  if (!probed) return reject_with_text(call.reply, probed.error());
  call.reply.resolve(write_probe_reply(*probed));
}

void take_open_urls(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto urls = args.state<OpenUrls>();
  if (!urls) return;
  call.reply.resolve(reply_json(urls->take()));
}

void add_list(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  ListRequest request;
  if (!manager || !args.arg("request", request)) return;
  ListAdd add;
  add.probe_letter = 'l';
  add.quality = request.quality;
  add.queue = request.queue;
  add.numbered = request.numbered;
  if (request.folder) add.subfolder = request.title;
  for (std::uint32_t index : request.items)
    add.items.push_back({request.url, index});
  spawn_list_add(host, std::move(manager), std::move(add));
  call.reply.resolve(reply_json(request.items.size()));
}

void batch_add(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  std::vector<std::string> urls;
  std::string queue;
  bool audio = false;
  if (!manager || !args.arg("urls", urls) || !args.arg("queue", queue) ||
      !args.arg("audio", audio)) {
    return;
  }
  ListAdd add;
  add.probe_letter = 'b';
  add.items = kept_links(urls);
  add.quality = audio ? "audio" : "best";
  add.queue = queue;
  // Counted before the move below hands the list away. Five texts with one duplicate and one ftp
  // link give 3.
  const std::size_t kept = add.items.size();
  spawn_list_add(host, std::move(manager), std::move(add));
  call.reply.resolve(reply_json(kept));
}

void pick_link_list(CommandHost& host, CommandCall& call) {
  reply_result(call.reply, read_link_list(host.file_dialogs()));
}

}  // namespace velmora::commands

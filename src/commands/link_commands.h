#pragma once
// The commands that turn links from the window into downloads: probe_url looks one link up and
// leaves the result in the probe cache for start_download; batch_add queues a list of links,
// each in its best quality or as audio; add_list queues chosen entries of a playlist or channel
// in one quality; pick_link_list reads a text file of links the user picks; take_open_urls
// hands the window the links that wait for it.
//
// batch_add and add_list answer at once with how many links or entries they will handle and
// then work through them one at a time in a task of their own, which reports each step to the
// page as "batch-progress" {done, total, added, skipped}; a link that can't be probed, offers
// nothing or is refused by the add (a duplicate, for one) only counts as skipped. Several such
// tasks may run at once; nothing cancels them except the program's exit, which ends them before
// their next link.
//
// Every probe of these commands is named by a probe id from one counter: "p" for probe_url,
// "b" for a batch's links, "l" for a list's entries.

#include <cstdint>
#include <string>

#include "commands/command_call.h"
#include "commands/command_host.h"
#include "core/json/writer.h"

namespace velmora::commands {

// One step of a background add, as "batch-progress" carries it.
struct BatchProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t added = 0;
  std::uint64_t skipped = 0;
};

void write_json(json::Writer& w, const BatchProgress& progress);

void probe_url(CommandHost& host, CommandCall& call);
void take_open_urls(CommandHost& host, CommandCall& call);
void add_list(CommandHost& host, CommandCall& call);
void batch_add(CommandHost& host, CommandCall& call);
void pick_link_list(CommandHost& host, CommandCall& call);

}  // namespace velmora::commands

#pragma once
// Taking a download out of the list: its entry, its cookies and its store row
// go, and the removal callback tells the window and the pipe clients. A
// running download is refused; a finished or cancelled one keeps its file, an
// unfinished one leaves nothing behind (its clean-up runs in a task of its
// own).
//
// Takes `downloads` for the whole removal and, inside it, the download
// cookies and the store one after the other; the removal callback runs under
// `downloads`. Any thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "manager/command_error.h"
#include "manager/manager.h"

namespace velmora {

inline constexpr std::string_view stop_before_remove_message =
    "Pause or cancel the download first.";

// An unknown id is no failure: the download is gone either way.
std::expected<void, CommandError> remove_from_list(const std::shared_ptr<Manager>& manager,
                                                   std::uint64_t id);

}  // namespace velmora

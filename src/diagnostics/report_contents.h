#pragma once
// What a problem report carries besides the user's own words: the tail of the program log and,
// for a crash report, the text of the crash record.
//
// Log tail: velmora.log.old followed directly by velmora.log; a file that is missing,
// unreadable or not valid UTF-8 adds nothing. When the joined text is longer than 40,960 bytes
// only its end is kept: from 40,960 bytes before the end, moved forward to the next character
// boundary and then, when a line feed follows, to just after the first one, so a cut tail
// starts at the beginning of a line whenever it can. The files are read without the log's lock:
// a line written meanwhile may or may not be in the tail.
//
// Crash text: "Velmora VERSION crashed at 2024-05-01T09:30:00Z", a line feed and the record's
// error, cut to 8000 characters. Pure functions apart from the file reads; any thread.

#include <cstddef>
#include <filesystem>
#include <string>

#include "diagnostics/crash_record.h"

namespace velmora {

inline constexpr std::size_t report_log_max_bytes = 40'960;

// The end of `joined` as described above.
std::string cut_log_tail(std::string joined);

// The tail of the log files in `folder`; empty without a folder.
std::string read_log_tail(const std::filesystem::path* folder);

std::string crash_report_text(const Crash& crash);

}  // namespace velmora

#pragma once
// The scan of a finished download with the system's command-line virus scanner: the Defender
// scanner at $ProgramFiles/Windows Defender/MpCmdRun.exe when that file exists, else ClamAV's
// clamscan when it is on PATH. The scan only reads: it never changes or moves the file. The
// program's own output is not read. Blocking: run it on a thread of its own; scans of several
// files may run at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"

namespace velmora {

enum class ScanOutcome : std::uint8_t { clean, threat, failed };

enum class ScannerKind : std::uint8_t { defender, clamscan };

struct VirusScanner {
  ScannerKind kind;
  std::filesystem::path program;
};

// The download's log line for each outcome, and the download's warning after a threat.
std::string_view scan_log_line(ScanOutcome outcome);
inline constexpr std::string_view threat_warning =
    "Microsoft Defender found a threat in this file. Check Windows Security.";

// The scanner to use now; none when neither is available.
std::optional<VirusScanner> find_virus_scanner();

// The scanner's command line for `file`: the path is one argument, and is made absolute so
// that it can never be taken for an option.
Command scan_command(const VirusScanner& scanner, const std::filesystem::path& file);

// Defender: 0 clean, 2 threat. clamscan: 0 clean, 1 threat. Anything else, a signal included,
// is a failure.
ScanOutcome scan_outcome(ScannerKind kind, const ExitStatus& status);

// Finds the scanner, runs it on `file` and waits for it without a time limit. No scanner, a
// failed start or a failed wait give `failed`. `abandon`, asked about once a second while the
// scanner runs, ends the wait early (the program is closing): the scanner's tree is killed
// and the outcome is `failed`.
ScanOutcome scan_file(const std::filesystem::path& file, const std::function<bool()>& abandon = {});

}  // namespace velmora

#pragma once
// The scan of a finished download with the system's command-line virus scanner: the Defender
// scanner at $ProgramFiles/Windows Defender/MpCmdRun.exe when that file exists, else ClamAV's
// clamscan when it is on PATH. The scan only reads: it never changes or moves the file. The
// texts name the scanner that ran (Microsoft Defender when its program is present, else
// ClamAV, also when clamscan is missing too).
//
// A file the scanner did not read whole is never reported clean: clamscan is told to read files
// up to its largest size and to report any of its limits as a finding; a finding that is only a
// limit, or a file larger than clamscan can read at all, is a scan that couldn't run.
//
// Blocking: run it on a thread of its own; scans of several files may run at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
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

// How a scan ended, and which scanner its texts name.
struct ScanReport {
  ScannerKind scanner = ScannerKind::clamscan;
  ScanOutcome outcome = ScanOutcome::failed;
  bool operator==(const ScanReport&) const = default;
};

// clamscan reads no file larger than this (its own limit of 2 GiB less one byte).
inline constexpr std::uintmax_t clamscan_max_file_bytes = 2'147'483'647;

// "Microsoft Defender" or "ClamAV".
std::string_view scanner_name(ScannerKind kind);

// The scanner the texts name when none could say: Defender when its program is present, else
// ClamAV.
ScannerKind named_scanner();

// The download's log line for a scan, and the download's warning after a threat.
std::string scan_log_line(const ScanReport& report);
std::string threat_warning(ScannerKind scanner);

// The scanner to use now; none when neither is available.
std::optional<VirusScanner> find_virus_scanner();

// The scanner's command line for `file`: the path is one argument, and is made absolute so
// that it can never be taken for an option.
Command scan_command(const VirusScanner& scanner, const std::filesystem::path& file);

// The signature name of one line of clamscan's output ("PATH: NAME FOUND"); none for any other
// line. The name is the last word before " FOUND", which a file name cannot push aside.
std::optional<std::string> clamscan_finding(std::string_view line);

// Defender: 0 clean, 2 threat. clamscan: 0 clean, 1 a finding: a threat, unless every finding
// it named is one of its limits ("Heuristics.Limits.Exceeded..."). Anything else, a signal
// included, is a failure.
ScanOutcome scan_outcome(ScannerKind kind, const ExitStatus& status,
                         std::span<const std::string> findings);

// Finds the scanner, runs it on `file` and waits for it without a time limit. No scanner, a
// failed start or a failed wait give `failed`. `abandon`, asked about once a second while the
// scanner runs, ends the wait early (the program is closing): the scanner's tree is killed
// and the outcome is `failed`.
ScanReport scan_file(const std::filesystem::path& file, const std::function<bool()>& abandon = {});

}  // namespace velmora

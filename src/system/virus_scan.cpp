/*
 * Runs the installed virus scanner on one file and turns its exit code, and for clamscan its
 * output lines, into a single outcome. A scan picks the scanner, refuses files too large for it,
 * builds the command, and waits in short slices so that the caller can abandon it. The finder and
 * the fallback name share one test for Defender's program, so log texts and scans follow the same
 * preference.
 */
#include "system/virus_scan.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// What clamscan names a file it stopped reading at one of its limits.
constexpr std::string_view limit_finding = "Heuristics.Limits.Exceeded";

// clamscan's largest limits: it reads each file whole up to clamscan_max_file_bytes and says so
// when it cannot.
constexpr std::string_view clamscan_whole_file[] = {"--max-filesize=4000M", "--max-scansize=4000M",
                                                    "--alert-exceeds-max=yes"};

// A size that can't be read counts as not too large: the scan then goes ahead and the scanner's
// own exit code decides.
bool too_large_for(ScannerKind kind, const fs::path& file) {
  if (kind != ScannerKind::clamscan) return false;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  return !error && size > clamscan_max_file_bytes;
}

// Defender's scanner when its program is there.
std::optional<fs::path> defender_program() {
  const char* program_files = std::getenv("ProgramFiles");
  // An unset or empty variable ends the search here, since an empty one would make the path below
  // relative to the working directory.
  if (program_files == nullptr || *program_files == '\0') return std::nullopt;
  fs::path defender = fs::path(program_files) / "Windows Defender" / "MpCmdRun.exe";
  std::error_code error;
  if (!fs::is_regular_file(defender, error)) return std::nullopt;
  return defender;
}

}  // namespace

std::string_view scanner_name(ScannerKind kind) {
  return kind == ScannerKind::defender ? "Microsoft Defender" : "ClamAV";
}

ScannerKind named_scanner() {
  return defender_program() ? ScannerKind::defender : ScannerKind::clamscan;
}

std::string scan_log_line(const ScanReport& report) {
  const std::string name(scanner_name(report.scanner));
  switch (report.outcome) {
    case ScanOutcome::clean:
      return name + ": no threats found";
    case ScanOutcome::threat:
      return name + " found a threat in this file";
    case ScanOutcome::failed:
      break;
  }
  return name + " scan couldn't run";
}

std::string threat_warning(ScannerKind scanner) {
  // Defender's findings are handled in Windows Security; ClamAV is its own place to look.
  const std::string_view where = scanner == ScannerKind::defender ? "Windows Security" : "ClamAV";
  return std::string(scanner_name(scanner)) + " found a threat in this file. Check " +
         std::string(where) + ".";
}

std::optional<VirusScanner> find_virus_scanner() {
  if (auto defender = defender_program()) return VirusScanner{ScannerKind::defender, *defender};
  if (auto clamscan = find_program_on_path("clamscan")) {
    return VirusScanner{ScannerKind::clamscan, *clamscan};
  }
  return std::nullopt;
}

Command scan_command(const VirusScanner& scanner, const fs::path& file) {
  std::error_code error;
  fs::path absolute = fs::absolute(file, error);
  // When the path can't be made absolute, it is joined to the current folder by hand, so the
  // command still gets a path argument.
  if (error) absolute = fs::current_path(error) / file;
  Command command;
  command.program = scanner.program;
  if (scanner.kind == ScannerKind::defender) {
    command.args = {"-Scan", "-ScanType", "3", "-File", absolute.string()};
  } else {
    command.args = {"--no-summary"};
    command.args.insert(command.args.end(), std::begin(clamscan_whole_file),
                        std::end(clamscan_whole_file));
    command.args.push_back(absolute.string());
  }
  return command;
}

std::optional<std::string> clamscan_finding(std::string_view line) {
  constexpr std::string_view found = " FOUND";
  if (!line.ends_with(found)) return std::nullopt;
  line.remove_suffix(found.size());
  // For "/tmp/my file.zip: Eicar-Test FOUND", the text left after the suffix is cut ends in
  // "Eicar-Test", and the last blank stands just before it. Blanks inside the path come earlier
  // and don't matter.
  const std::size_t blank = line.find_last_of(' ');
  if (blank == std::string_view::npos || blank + 1 == line.size()) return std::nullopt;
  return std::string(line.substr(blank + 1));
}

ScanOutcome scan_outcome(ScannerKind kind, const ExitStatus& status,
                         std::span<const std::string> findings) {
  if (status.code == 0) return ScanOutcome::clean;
  if (kind == ScannerKind::defender) {
    return status.code == 2 ? ScanOutcome::threat : ScanOutcome::failed;
  }
  if (status.code != 1) return ScanOutcome::failed;
  // The test for emptiness matters because all_of is true for an empty list: exit code 1 with no
  // finding read would otherwise pass for a mere limit. As it stands it counts as a threat, and so
  // does one real finding among several limits.
  const bool only_limits =
      !findings.empty() && std::ranges::all_of(findings, [](const std::string& finding) {
        return finding.starts_with(limit_finding);
      });
  return only_limits ? ScanOutcome::failed : ScanOutcome::threat;
}

ScanReport scan_file(const fs::path& file, const std::function<bool()>& abandon) {
  auto scanner = find_virus_scanner();
  if (!scanner) return {named_scanner(), ScanOutcome::failed};
  const ScanReport failed{scanner->kind, ScanOutcome::failed};
  if (too_large_for(scanner->kind, file)) return failed;

  std::vector<std::string> findings;
  Command command = scan_command(*scanner, file);
  // Only clamscan's output is read, because Defender's exit code alone settles its outcome.
  if (scanner->kind == ScannerKind::clamscan) {
    // The callback keeps a reference to `findings`, so that vector must outlive the process; it is
    // declared before `process` and therefore destroyed after it.
    command.out = OutputSink::lines([&findings](std::string_view line) {
      if (auto finding = clamscan_finding(line)) findings.push_back(std::move(*finding));
    });
  }
  auto process = Process::start(command);
  if (!process) return failed;
  while (true) {
    // Each wait lasts at most one second. Running out of that time is the one error that keeps the
    // loop going, as it only means that the scanner is still at work; it is also the moment when
    // `abandon` is asked.
    auto result = process->wait(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    if (result) return {scanner->kind, scan_outcome(scanner->kind, result->status, findings)};
    if (result.error().fault != ProcessFault::timed_out) return failed;
    if (abandon && abandon()) {
      // The second wait comes after the kill so that the function returns only once the ended
      // scanner has been waited for; its result no longer matters.
      process->kill_tree();
      (void)process->wait();
      return failed;
    }
  }
}

}  // namespace velmora

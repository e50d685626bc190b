#include "system/virus_scan.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

namespace velmora {

namespace fs = std::filesystem;

std::string_view scan_log_line(ScanOutcome outcome) {
  switch (outcome) {
    case ScanOutcome::clean:
      return "Microsoft Defender: no threats found";
    case ScanOutcome::threat:
      return "Microsoft Defender found a threat in this file";
    case ScanOutcome::failed:
      break;
  }
  return "Microsoft Defender scan couldn't run";
}

std::optional<VirusScanner> find_virus_scanner() {
  if (const char* program_files = std::getenv("ProgramFiles"); program_files && *program_files) {
    fs::path defender = fs::path(program_files) / "Windows Defender" / "MpCmdRun.exe";
    std::error_code error;
    if (fs::is_regular_file(defender, error)) return VirusScanner{ScannerKind::defender, defender};
  }
  if (auto clamscan = find_program_on_path("clamscan")) {
    return VirusScanner{ScannerKind::clamscan, *clamscan};
  }
  return std::nullopt;
}

Command scan_command(const VirusScanner& scanner, const fs::path& file) {
  std::error_code error;
  fs::path absolute = fs::absolute(file, error);
  if (error) absolute = fs::current_path(error) / file;
  Command command;
  command.program = scanner.program;
  if (scanner.kind == ScannerKind::defender) {
    command.args = {"-Scan", "-ScanType", "3", "-File", absolute.string()};
  } else {
    command.args = {"--no-summary", absolute.string()};
  }
  return command;
}

ScanOutcome scan_outcome(ScannerKind kind, const ExitStatus& status) {
  if (status.code == 0) return ScanOutcome::clean;
  if (status.code == (kind == ScannerKind::defender ? 2 : 1)) return ScanOutcome::threat;
  return ScanOutcome::failed;
}

ScanOutcome scan_file(const fs::path& file, const std::function<bool()>& abandon) {
  auto scanner = find_virus_scanner();
  if (!scanner) return ScanOutcome::failed;
  auto process = Process::start(scan_command(*scanner, file));
  if (!process) return ScanOutcome::failed;
  while (true) {
    auto result = process->wait(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    if (result) return scan_outcome(scanner->kind, result->status);
    if (result.error().fault != ProcessFault::timed_out) return ScanOutcome::failed;
    if (abandon && abandon()) {
      process->kill_tree();
      (void)process->wait();
      return ScanOutcome::failed;
    }
  }
}

}  // namespace velmora

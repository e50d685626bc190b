#include "app/app_updater.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "app/update_manifest.h"
#include "core/system_message.h"
#include "core/unique_fd.h"
#include "diagnostics/raw_file.h"
#include "net/net_error.h"
#include "net/response_body.h"
#include "net/status_text.h"
#include "system/minisign.h"
#include "ytdlp/release_archive.h"
#include "ytdlp/ytdlp_versions.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::expected<HttpResponse, std::string> get(const HttpClient& client, const std::string& url) {
  auto address = request_url(url);
  if (!address) return std::unexpected(describe_network_error(address.error()));
  auto response = client.send({.url = std::move(*address)});
  if (!response) return std::unexpected(describe_network_error(response.error()));
  if (response->status() < 200 || response->status() > 299) {
    return std::unexpected(status_text(response->status()));
  }
  return std::move(*response);
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// A package beside the program: the verified archive and the folder it was unpacked into.
class UnpackedPackage final : public AppUpdatePackage {
 public:
  UnpackedPackage(MinisignKey key, MinisignSignature signature, fs::path archive, fs::path staging,
                  fs::path program_folder)
      : key_(key),
        signature_(std::move(signature)),
        archive_(std::move(archive)),
        staging_(std::move(staging)),
        program_folder_(std::move(program_folder)) {}
  ~UnpackedPackage() override {
    remove_quietly(archive_);
    remove_quietly(staging_);
  }

  std::expected<void, std::string> install() override {
    if (auto verified = verify_minisign_file(key_, signature_, archive_); !verified) {
      return std::unexpected(verified.error());
    }
    if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, program_folder_.c_str(),
                    RENAME_EXCHANGE) != 0) {
      return std::unexpected("Couldn't put the new version in place: " + system_message(errno));
    }
    // The staging name now holds the version that is running; it goes before the restart.
    remove_quietly(staging_);
    remove_quietly(archive_);
    return {};
  }

 private:
  MinisignKey key_;
  MinisignSignature signature_;
  fs::path archive_;
  fs::path staging_;
  fs::path program_folder_;
};

class LinuxUpdater final : public AppUpdater {
 public:
  LinuxUpdater(LinuxUpdaterConfig config, MinisignKey key, HttpClient client)
      : config_(std::move(config)), key_(key), client_(std::move(client)) {}

  std::expected<std::optional<AppUpdateOffer>, std::string> check() override {
    auto response = get(client_, config_.manifest_address);
    if (!response) return std::unexpected(response.error());
    auto body = read_response_body(*response);
    if (!body) return std::unexpected(describe_network_error(body.error()));
    auto manifest = read_update_manifest(*body);
    if (!manifest) return std::unexpected(manifest.error());
    if (!compare_versions(manifest->version, config_.running_version)) return std::nullopt;
    if (!is_valid_version_name(manifest->version)) {
      return std::unexpected("The update's version name can't be used: " + manifest->version);
    }
    auto entry = manifest->package_for(update_platform_key());
    if (!entry) return std::unexpected(entry.error());
    if (!entry->url.starts_with("https://")) {
      return std::unexpected(std::string("The update's package address must begin with https://."));
    }
    return AppUpdateOffer{manifest->version, manifest->notes, entry->url, entry->signature};
  }

  std::expected<std::unique_ptr<AppUpdatePackage>, std::string> download(
      const AppUpdateOffer& offer, const AppUpdateProgress& progress) override {
    // The whole folder is swapped: a shared one (/usr/bin, a build's bin) is never Velmora's to
    // replace.
    if (config_.program_folder.filename() != program_file_name) {
      return std::unexpected(
          fmt::format("Velmora updates itself only in a folder of its own named {}, not in {}.",
                      program_file_name, config_.program_folder.string()));
    }
    auto signature = read_minisign_signature(offer.signature);
    if (!signature) return std::unexpected(signature.error());
    const fs::path parent = config_.program_folder.parent_path();
    const std::string stem =
        "." + config_.program_folder.filename().string() + ".update-" + offer.version;
    const fs::path archive = parent / (stem + ".tar.gz");
    const fs::path staging = parent / stem;
    remove_quietly(archive);
    remove_quietly(staging);
    // From here on the package owns what lies beside the program and removes it on a fault.
    auto package = std::make_unique<UnpackedPackage>(key_, *signature, archive, staging,
                                                     config_.program_folder);
    if (auto saved = save_package(offer.package_url, archive, progress); !saved) {
      return std::unexpected(saved.error());
    }
    if (auto verified = verify_minisign_file(key_, *signature, archive); !verified) {
      return std::unexpected(verified.error());
    }
    std::error_code ec;
    if (!fs::create_directory(staging, ec)) {
      return std::unexpected("Couldn't unpack the update: " +
                             (ec ? ec.message() : system_message(EEXIST)));
    }
    if (auto unpacked = unpack_archive_inside(archive, staging); !unpacked) {
      return std::unexpected("Couldn't unpack the update: " + unpacked.error());
    }
    if (!holds_program(staging)) {
      return std::unexpected(std::string("The update holds no Velmora program."));
    }
    return package;
  }

 private:
  std::expected<void, std::string> save_package(const std::string& url, const fs::path& archive,
                                                const AppUpdateProgress& progress) {
    UniqueFd out(
        ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!out) return std::unexpected("Couldn't save the update: " + system_message(errno));
    auto response = get(client_, url);
    if (!response) return std::unexpected(response.error());
    const std::optional<std::uint64_t> total = response->content_length();
    std::uint64_t done = 0;
    std::string chunk;
    while (true) {
      auto more = response->read_chunk(chunk);
      if (!more) return std::unexpected(describe_network_error(more.error()));
      if (!*more) break;
      if (!write_all(out.get(), chunk)) {
        return std::unexpected("Couldn't save the update: " + system_message(errno));
      }
      done += chunk.size();
      progress(done, total);
    }
    if (total && done != *total) return std::unexpected(std::string("The download ended early."));
    if (::fsync(out.get()) != 0)
      return std::unexpected("Couldn't save the update: " + system_message(errno));
    return {};
  }

  static bool holds_program(const fs::path& staging) {
    std::error_code ec;
    const fs::path program = staging / program_file_name;
    return fs::is_regular_file(fs::symlink_status(program, ec)) &&
           ::access(program.c_str(), X_OK) == 0;
  }

  LinuxUpdaterConfig config_;
  MinisignKey key_;
  HttpClient client_;
};

// What a restart hands to the new version from this process's thread: its blocked and ignored
// signals, kept to be put back when the exec fails.
struct InheritedSignals {
  sigset_t mask;
  std::vector<int> ignored;

  void restore() const {
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    for (int number : ignored)
      ::sigaction(number, &ignore, nullptr);
  }
};

// The new version must start as from a desktop: every descriptor of this process (the pipe's
// listening socket, the store, the test bridge) closes on exec, or the new one would find the old
// one's socket and wait on it; no signal stays blocked or ignored.
InheritedSignals start_clean_on_exec() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
      const int fd = std::atoi(entry.path().filename().c_str());
      if (fd > 2) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  InheritedSignals inherited{};
  sigset_t none;
  ::sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, &inherited.mask);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  ::sigemptyset(&defaults.sa_mask);
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction current {};
    if (::sigaction(number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == SIG_IGN) {
      inherited.ignored.push_back(number);
      ::sigaction(number, &defaults, nullptr);
    }
  }
  return inherited;
}

}  // namespace

std::expected<std::unique_ptr<AppUpdater>, std::string> make_linux_updater(
    LinuxUpdaterConfig config, HttpClient client) {
  if (config.manifest_address.empty()) {
    return std::unexpected(std::string("This build of Velmora has no update address."));
  }
  if (!config.manifest_address.starts_with("https://")) {
    return std::unexpected(std::string("The update address must begin with https://."));
  }
  if (config.public_key.empty()) {
    return std::unexpected(std::string("This build of Velmora has no update key."));
  }
  auto key = read_minisign_key(config.public_key);
  if (!key) {
    return std::unexpected(
        std::string("This build of Velmora's update key isn't a minisign public key."));
  }
  if (config.program_folder.empty() || !config.program_folder.has_parent_path()) {
    return std::unexpected(std::string("Velmora's own folder can't be found."));
  }
  return std::make_unique<LinuxUpdater>(std::move(config), *key, std::move(client));
}

std::string restart_program(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string first = program.string();
  argv.push_back(first.data());
  std::vector<std::string> rest = args;
  for (std::string& arg : rest)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const InheritedSignals signals = start_clean_on_exec();
  ::execv(program.c_str(), argv.data());
  const int error = errno;
  signals.restore();
  return system_message(error);
}

}  // namespace velmora

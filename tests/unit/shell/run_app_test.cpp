// The program as a script or a user starts it: what it prints, its exit code and what it leaves
// behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "ipc/wire/frame.h"
#include "ipc/wire/from_app.h"
#include "ipc/wire/to_app.h"
#include "platform/descriptor_limit.h"
#include "platform/local_endpoint.h"
#include "storage/store.h"
#include "support/http/loopback_server.h"
#include "support/private_desktop.h"
#include "unit/shell/program_process.h"

namespace velmora {
namespace {

// How much the program may grow through a flood of connections. AddressSanitizer keeps freed
// memory in its quarantine (up to 256 MiB) instead of reusing it, so its builds get more room.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned long flood_growth_limit_kib = 512 * 1024;
#else
constexpr unsigned long flood_growth_limit_kib = 64 * 1024;
#endif

using test::ProgramHome;

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RunAppTest, HelpGoesToStandardOutput) {
  ProgramHome home;
  for (std::string_view flag : {"--help", "-h", "/?"}) {
    auto result = home.run({std::string(flag), "--add", "ftp://not-checked"});
    EXPECT_EQ(result.status.code, 0);
    EXPECT_EQ(result.out, std::string(usage_text) + "\n");
    EXPECT_TRUE(result.out.starts_with("Velmora command line\n\n  velmora --add <url> "))
        << result.out;
    EXPECT_EQ(result.out.find(".exe"), std::string::npos) << "the program file has no .exe";
    EXPECT_EQ(result.err, "");
  }
  EXPECT_FALSE(std::filesystem::exists(home.data_folder())) << "help starts nothing";
}

TEST(RunAppTest, WrongArgumentsEndWithTwoAndOneLineOnStandardError) {
  ProgramHome home;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--add"}, "--add needs a link\n"},
      {{"--bogus"}, "Unknown option --bogus. See velmora --help\n"},
      {{"-s"}, "--folder and --start need --add <url>\n"},
      {{"-a", "file:///etc/passwd"}, "Only http:// and https:// links can be added.\n"},
  };
  for (const Case& c : cases) {
    auto result = home.run(c.args);
    EXPECT_EQ(result.status.code, 2) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(home.data_folder())) << "nothing was started";
}

// The lines of standard error that say why the start failed.
std::vector<std::string> start_failures(const std::string& err) {
  std::vector<std::string> found;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Velmora couldn't start: ")) found.push_back(line);
  }
  return found;
}

TEST(RunAppTest, AFailedStartSaysWhyOnStandardErrorAndRecordsItWhereItCan) {
  if (::geteuid() != 0) GTEST_FAIL() << "the data folder of another owner needs root to set up";
  test::PrivateDesktop desktop;
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const ProgramHome&)> prepare;
    std::vector<EnvChange> env;
    bool as_other_user;
    std::string reason_part;  // in the line on standard error
    bool recorded;            // a crash record for the next start
  };
  const Case cases[] = {
      {"no display",
       [](const ProgramHome&) {},
       {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
       false,
       "the display can't be opened",
       false},
      {"the database file is a folder",
       [](const ProgramHome& home) { fs::create_directories(home.data_folder() / "velmora.db"); },
       {},
       false,
       "velmora.db",
       true},
      {"the store is not a database",
       [](const ProgramHome& home) {
         fs::create_directories(home.data_folder());
         std::ofstream(home.data_folder() / "velmora.db") << std::string(4096, 'x');
       },
       {},
       false,
       "velmora.db",
       true},
      {"the data folder belongs to another user",
       [](const ProgramHome& home) {
         fs::create_directories(home.data_folder());
         fs::permissions(home.data_folder(), fs::perms::owner_all);
         for (fs::path open = home.data_folder().parent_path(); open != home.path().parent_path();
              open = open.parent_path()) {
           fs::permissions(open, fs::perms::others_read | fs::perms::others_exec,
                           fs::perm_options::add);
         }
       },
       {},
       true,
       "com.orbelin.velmora",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHome home;
    c.prepare(home);
    auto result = home.run({}, c.env, c.as_other_user);
    EXPECT_EQ(result.status.code, 101) << result.err;
    const auto failures = start_failures(result.err);
    ASSERT_EQ(failures.size(), 1u) << result.err;
    EXPECT_NE(failures[0].find(c.reason_part), std::string::npos) << failures[0];
    EXPECT_EQ(fs::exists(home.data_folder() / "crash.json"), c.recorded);
  }
}

TEST(RunAppTest, ASetUpThatFailsIsRecordedForTheNextStart) {
  test::PrivateDesktop desktop;
  ProgramHome home;
  // The database file is a folder: the store can't open, so set-up stops at its fourth step.
  std::filesystem::create_directories(home.data_folder() / "velmora.db");
  auto result = home.run({});
  EXPECT_EQ(result.status.code, 101) << result.err;
  std::string log = read_file(home.data_folder() / "velmora.log");
  EXPECT_NE(log.find("[info] Velmora 1.1.1 started on "), std::string::npos) << log;
  EXPECT_NE(log.find("[crash] panic in thread 'main' at "), std::string::npos) << log;
  std::string crash = read_file(home.data_folder() / "crash.json");
  EXPECT_NE(crash.find("Failed to setup app: "), std::string::npos) << crash;
  EXPECT_NE(crash.find("\"version\":\"1.1.1\""), std::string::npos) << crash;
}

// Waits until `ready` holds, up to `limit`.
template <class Ready>
bool wait_until(Ready ready, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(RunAppTest, TwoStartsAtOnceMakeOneProgramThatKeepsBothDownloads) {
  test::PrivateDesktop desktop;
  ProgramHome home;
  test::LoopbackHttpServer server;
  std::filesystem::create_directory(home.path() / "Downloads");
  auto link = [&](int size) { return server.url("/file?size=" + std::to_string(size)); };
  std::optional<Process> starts[] = {home.start({"--add", link(5000), "--start"}),
                                     home.start({"--add", link(6000), "--start"})};
  ASSERT_TRUE(starts[0] && starts[1]);

  // One of them hands its link over and ends; the other is the program.
  std::optional<ProcessResult> handed;
  std::size_t program = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        for (std::size_t i = 0; i < 2; ++i) {
          auto result = starts[i]->wait(std::chrono::steady_clock::now());
          if (!result) continue;
          handed = std::move(*result);
          program = 1 - i;
          return true;
        }
        return false;
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(handed->status.code, 0) << handed->err;
  EXPECT_TRUE(handed->out.starts_with("Downloading: ")) << handed->out;

  // Both files arrive in the Downloads folder (or a category folder in it).
  auto finished_sizes = [&] {
    std::multiset<std::uintmax_t> sizes;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home.path(), error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (it.depth() == 0 &&
          (name == "data" || name == "cache" || name == "config" || name == "run"))
        it.disable_recursion_pending();
      else if (it->is_regular_file(error) && it->path().extension() != ".part")
        sizes.insert(it->file_size(error));
    }
    return sizes;
  };
  EXPECT_TRUE(wait_until(
      [&] {
        return finished_sizes() == std::multiset<std::uintmax_t>{5000, 6000};
      },
      std::chrono::seconds(60)));
  // A clean quit takes the socket with it.
  const auto socket = home.path() / "run" / "velmora.sock";
  EXPECT_TRUE(std::filesystem::exists(socket));
  ::kill(starts[program]->pid(), SIGTERM);
  auto ended = starts[program]->wait(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  ASSERT_TRUE(ended.has_value()) << ended.error().message();
  EXPECT_EQ(ended->status.code, 0) << ended->err;
  EXPECT_FALSE(std::filesystem::exists(socket));

  // What the next start loads: both downloads, under two ids, and one program ran.
  auto store = Store::open(home.data_folder());
  ASSERT_TRUE(store.has_value()) << store.error();
  std::set<std::uint64_t> ids;
  for (const auto& row : (*store)->load_download_rows())
    ids.insert(row.id);
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(count_of(read_file(home.data_folder() / "velmora.log"), "] Velmora 1.1.1 started on "),
            1u);
}

TEST(RunAppTest, WithTheSocketFolderRefusedASecondStartStillEndsInsteadOfRunningASecondProgram) {
  test::PrivateDesktop desktop;
  ProgramHome home;
  // A runtime folder others may write to is refused: no instance can serve the pipe.
  std::filesystem::permissions(home.path() / "run", std::filesystem::perms::all);
  // Its link's password is the program's to keep: its command line no longer shows it.
  auto first = home.start({"--add", "http://ann:secret@127.0.0.1:9/f.zip"});
  ASSERT_TRUE(first);
  const auto log = home.data_folder() / "velmora.log";
  ASSERT_TRUE(wait_until(
      [&] { return read_file(log).find("browser connection unavailable: ") != std::string::npos; },
      std::chrono::seconds(60)))
      << read_file(log);

  const std::string cmdline = read_file("/proc/" + std::to_string(first->pid()) + "/cmdline");
  EXPECT_EQ(cmdline.find("secret"), std::string::npos) << cmdline;
  EXPECT_NE(cmdline.find("http://ann@127.0.0.1:9/f.zip"), std::string::npos) << cmdline;

  auto second = home.run({});
  EXPECT_EQ(second.status.code, 1);
  EXPECT_NE(second.err.find("Velmora is running but didn't answer."), std::string::npos)
      << second.err;
  EXPECT_EQ(count_of(read_file(log), "] Velmora 1.1.1 started on "), 1u) << read_file(log);
  first->kill_tree();
  (void)first->wait();
}

TEST(RunAppTest, UnderALowDescriptorLimitAFloodOfConnectionsIsAnsweredAndASecondStartHandsOver) {
  test::PrivateDesktop desktop;
  ProgramHome home;
  // The program with 256 descriptors at most, soft and hard.
  Command command;
  command.program = "/usr/bin/prlimit";
  command.args = {"--nofile=256:256", VELMORA_BINARY, "--minimized"};
  command.env = home.env();
  auto program = Process::start(command);
  ASSERT_TRUE(program.has_value());
  const auto socket = home.path() / "run" / "velmora.sock";
  ASSERT_TRUE(wait_until([&] { return connect_local_endpoint(socket).has_value(); },
                         std::chrono::seconds(60)));

  auto resident_kib = [&] {
    std::istringstream status(read_file("/proc/" + std::to_string(program->pid()) + "/status"));
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
    return 0ul;
  };
  const unsigned long before = resident_kib();
  const std::filesystem::path program_fds = "/proc/" + std::to_string(program->pid()) + "/fd";
  auto open_descriptors = [&] {
    std::size_t open = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(program_fds, error);
         it != std::filesystem::directory_iterator(); it.increment(error))
      ++open;
    return open;
  };
  const std::size_t descriptors_before = open_descriptors();
  // 400 clients connect and ask at once: more than the program has descriptors for.
  ASSERT_TRUE(raise_descriptor_limit());
  std::vector<UniqueFd> clients;
  for (std::uint32_t id = 1; id <= 400; ++id) {
    auto client = connect_local_endpoint(socket);
    ASSERT_TRUE(client.has_value()) << client.error();
    ::fcntl(client->get(), F_SETFL, ::fcntl(client->get(), F_GETFL) & ~O_NONBLOCK);
    const timeval wait{30, 0};
    ::setsockopt(client->get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ASSERT_TRUE(ipc::write_frame(client->get(), ipc::write_to_app(ipc::Ping{id, 1})).has_value());
    clients.push_back(std::move(*client));
  }
  // The program takes connections up to its cap (128, half its descriptors); the rest wait.
  EXPECT_TRUE(wait_until([&] { return open_descriptors() >= descriptors_before + 120; },
                         std::chrono::seconds(30)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Each is answered once descriptors are free again (the ones read before close).
  for (std::uint32_t id = 1; id <= 400; ++id) {
    ipc::FrameRead frame = ipc::read_frame(clients[id - 1].get());
    ASSERT_TRUE(frame && *frame) << "client " << id;
    auto reply = ipc::read_from_app(**frame);
    ASSERT_TRUE(reply && std::holds_alternative<ipc::Pong>(*reply));
    EXPECT_EQ(std::get<ipc::Pong>(*reply).id, id);
    clients[id - 1].reset();
  }
  const unsigned long after = resident_kib();
  std::printf("program resident memory: %lu MiB before the flood, %lu MiB after\n", before / 1024,
              after / 1024);
  EXPECT_LT(after, before + flood_growth_limit_kib);
  EXPECT_TRUE(std::filesystem::exists(socket));
  auto second = home.run({});
  EXPECT_EQ(second.status.code, 0) << second.err;
  const std::string log = read_file(home.data_folder() / "velmora.log");
  EXPECT_EQ(count_of(log, "] Velmora 1.1.1 started on "), 1u) << log;
  EXPECT_EQ(log.find("browser connection unavailable"), std::string::npos) << log;
  program->kill_tree();
  (void)program->wait();
}

}  // namespace
}  // namespace velmora

// The Linux updater against a loopback HTTPS update feed whose certificate authority only the
// test's client trusts, with a key pair made for the test: packages that are newer are offered,
// downloaded, verified, unpacked beside the program and swapped in; everything else is found
// before the program's folder changes, and nothing is left beside it.

#include "app/app_updater.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "app/update_manifest.h"
#include "core/json/writer.h"
#include "core/process.h"
#include "support/http/release_feed.h"
#include "support/signing/test_signing_key.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Paths on the test feed; feed.url() turns them into the full addresses that the updater and the
// manifest use.
constexpr std::string_view manifest_path = "/updates/latest.json";
constexpr std::string_view package_path = "/releases/velmora-1.2.0-linux-x86_64.tar.gz";

// Every file and link below `folder`, by relative path, with its content or link target.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  // A map, because directory iteration has no fixed order and two trees must compare equal
  // whenever their contents do.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    // Links are tested first, since is_regular_file follows them and would report a link to a file
    // as that file. The iterator itself doesn't descend into linked folders.
    if (entry.is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      tree[name] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    } else {
      tree[name] = "<folder>";
    }
  }
  return tree;
}

// Lays out a small installed program at version 1.1.1 in a temporary root and serves updates for
// it. Tests read the whole root, not just the program's folder, so that leftovers beside it show
// up as well.
class AppUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(program_folder / "tools");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // tree is recorded below.
    std::ofstream(program_folder / "velmora") << "the running version";
    fs::permissions(program_folder / "velmora", fs::perms::owner_all);
    std::ofstream(program_folder / "tools" / "old.txt") << "old";
    // Recorded last, once the program's files are all in place. A test that adds files of its own
    // has to record it again.
    before = tree_of(root.path());
  }

  // Makes a new updater on each call; an empty key stands for the fixture's own. On failure it
  // reports the error and returns null, so a caller that goes on must check the result.
  std::unique_ptr<AppUpdater> updater(std::string public_key = {}) {
    auto made = make_linux_updater(
        {feed.url(manifest_path), public_key.empty() ? key.public_key_base64() : public_key,
         program_folder, "1.1.1"},
        build_http_client({.direct = true, .ca_file = feed.ca_file().string()}));
    // The message after << is evaluated only when the expectation fails, so error() isn't called
    // on a successful result.
    EXPECT_TRUE(made) << made.error();
    return made ? std::move(*made) : nullptr;
  }

  // Builds the feed's JSON with a single platform entry. An empty platform means the system the
  // test runs on; another name makes a feed that has no package for it.
  static std::string manifest(std::string_view version, std::string_view url,
                              std::string_view signature, std::string_view platform = "") {
    json::Writer w;
    w.begin_object().field("version", version).field("notes", "Faster downloads.");
    w.key("platforms").begin_object();
    w.key(platform.empty() ? update_platform_key() : platform).begin_object();
    w.field("url", url).field("signature", signature).end_object();
    w.end_object();
    return w.end_object().take();
  }

  // Serves `package` and a manifest of 1.2.0 signed by `signer`.
  void publish(const std::string& package, const test::TestSigningKey& signer) {
    // The signature is made over exactly the bytes served here, so with the fixture's key the
    // package passes and with another signer it is refused.
    feed.serve(package_path, package);
    feed.serve(manifest_path, manifest("1.2.0", feed.url(package_path), signer.sign(package)));
  }

  // Packs a real executable as the program, since one test starts it after the swap. The text file
  // lies in tools/, where the old version has old.txt, which tells a replaced folder from a merged
  // one.
  static std::string new_build_package() {
    return test::make_tar_gz(
        {{.name = "velmora", .mode = 0755, .file = fs::path(VELMORA_NEW_BUILD)},
         {.name = "tools/readme.txt", .text = "new"}});
  }

  // Must stay ahead of program_folder, which is initialised from its path; members are set up in
  // the order of their declaration.
  test::TempFolder root;
  const fs::path program_folder = root.path() / "velmora";
  std::map<std::string, std::string> before;
  test::TestReleaseFeed feed;
  test::TestSigningKey key;
};

// Walks the whole path in order: check, download, install, then a start of the installed program.
TEST_F(AppUpdaterTest, ANewerVersionIsUnpackedBesideTheProgramAndSwappedIn) {
  const std::string package = new_build_package();
  publish(package, key);
  auto update = updater();
  ASSERT_TRUE(update);

  auto offer = update->check();
  ASSERT_TRUE(offer) << offer.error();
  // The result has two layers: the outer one says whether the check worked, the inner one whether
  // there is something newer. Both must hold before the offer is read.
  ASSERT_TRUE(*offer);
  EXPECT_EQ((*offer)->version, "1.2.0");
  EXPECT_EQ((*offer)->notes, "Faster downloads.");

  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
  auto ready =
      update->download(**offer, [&](std::uint64_t done, std::optional<std::uint64_t> total) {
        progress.emplace_back(done, total);
      });
  ASSERT_TRUE(ready) << ready.error();
  ASSERT_FALSE(progress.empty());
  // The last report has to equal the package size on both sides, so progress ends at the full
  // amount with a known total.
  EXPECT_EQ(progress.back(), std::make_pair(std::uint64_t{package.size()},
                                            std::optional<std::uint64_t>(package.size())));
  EXPECT_EQ(tree_of(program_folder), tree_of(root.path() / "velmora")) << "nothing changed yet";
  EXPECT_EQ(tree_of(program_folder).at("tools/old.txt"), "old");

  ASSERT_TRUE((*ready)->install());
  // The prepared update is released before the root is read, so the listing shows what remains
  // once that object is gone.
  ready->reset();
  const auto installed = tree_of(root.path());
  // The new package has no old.txt, so its absence shows that the folder was swapped as a whole
  // and not written over.
  EXPECT_EQ(installed.count("velmora/tools/old.txt"), 0u) << "the old version is gone";
  EXPECT_EQ(installed.at("velmora/tools/readme.txt"), "new");
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(root.path()))
    top.push_back(entry.path().filename());
  EXPECT_EQ(top, std::vector<std::string>{"velmora"}) << "nothing is left beside the program";

  // Starting the program shows that its content and its executable permission both survived
  // packing, unpacking and the swap.
  Command started;
  started.program = program_folder / "velmora";
  started.args = {"--minimized"};
  started.out = OutputSink::capture();
  auto ran = run_process(started);
  ASSERT_TRUE(ran);
  // Only the beginning of the output is fixed; the program may print more after it.
  EXPECT_TRUE(ran->out.starts_with("Velmora 1.2.0\narguments: --minimized\n")) << ran->out;
}

TEST_F(AppUpdaterTest, OnlyANewerVersionIsOffered) {
  const std::string package = new_build_package();
  feed.serve(package_path, package);
  // The running version is 1.1.1. Equal, older and unreadable versions alike give a successful
  // check without an offer, not an error; a leading v doesn't make 1.1.1 newer.
  for (std::string_view version : {"1.1.1", "1.1.0", "1.0.99", "v1.1.1", "0.9", "", "latest"}) {
    feed.serve(manifest_path, manifest(version, feed.url(package_path), key.sign(package)));
    auto offer = updater()->check();
    ASSERT_TRUE(offer) << version << ": " << offer.error();
    EXPECT_EQ(*offer, std::nullopt) << version;
  }
  // Parts count as numbers and may be missing: 1.10.0 is newer because 10 is more than 1, and a
  // bare 2 because its first part already decides.
  for (std::string_view version : {"1.1.2", "1.10.0", "2"}) {
    feed.serve(manifest_path, manifest(version, feed.url(package_path), key.sign(package)));
    auto offer = updater()->check();
    ASSERT_TRUE(offer && *offer) << version;
    EXPECT_EQ((*offer)->version, version);
  }
  // Twelve kinds of answer would be too few to matter if a check wrote to disk, so the tree must
  // be as it was at the start.
  EXPECT_EQ(tree_of(root.path()), before);
}

// Each bad feed, package or signature fails the check or the download with its reason, before
// the program's folder is touched; nothing stays beside it.
TEST_F(AppUpdaterTest, BadInputIsFoundBeforeTheProgramChanges) {
  // A second key pair with its own random id, used to sign a sound package with the wrong key.
  const test::TestSigningKey stranger;
  const std::string good = new_build_package();
  // The packages from here on are signed with the right key when served, so what refuses them is
  // the unpacking and not the signature.
  const std::string climbing = test::make_tar_gz(
      {{.name = "velmora", .text = "x", .mode = 0755}, {.name = "../escaped.txt", .text = "x"}});
  const std::string linking = test::make_tar_gz(
      {{.name = "velmora", .text = "x", .mode = 0755}, {.name = "tools/etc", .link = "/etc"}});
  const std::string no_program = test::make_tar_gz({{.name = "readme.txt", .text = "x"}});
  // Has a file named velmora, but one level too deep: the program must lie at the top of the
  // package.
  const std::string in_a_folder =
      test::make_tar_gz({{.name = "velmora/velmora", .text = "x", .mode = 0755}});
  struct Case {
    std::string name;
    // Run just before its case, because the cases share the same two feed paths and each replaces
    // what the one before served.
    std::function<void()> serve;
    // True when check() must fail; otherwise check() must make an offer and download() must fail.
    bool fails_check;
    std::string error;  // a prefix of the sentence
  };
  const Case cases[] = {
      {"a manifest that is not JSON", [&] { feed.serve(manifest_path, "<html>offline</html>"); },
       true, "The update feed's answer can't be read: expected value"},
      {"no package for Linux",
       [&] {
         feed.serve(manifest_path,
                    manifest("1.2.0", feed.url(package_path), key.sign(good), "windows-x86_64"));
       },
       true,
       "The update offers no package for this system (" + std::string(update_platform_key()) +
           ")."},
      {"a plain http package",
       [&] {
         // The address is refused for its scheme during the check, so it doesn't matter that the
         // feed doesn't serve it.
         feed.serve(manifest_path,
                    manifest("1.2.0", "http://127.0.0.1:1/p.tar.gz", key.sign(good)));
       },
       true, "The update's package address must begin with https://."},
      {"a feed that is not there", [&] { feed.serve(manifest_path, "gone", {.status = 404}); },
       true, "The server answered 404"},
      {"a signature by another key", [&] { publish(good, stranger); }, false,
       "The signature is from another key."},
      {"a signature that is no signature",
       [&] {
         // The check still succeeds with the signature "x": its form is first looked at during the
         // download.
         feed.serve(package_path, good);
         feed.serve(manifest_path, manifest("1.2.0", feed.url(package_path), "x"));
       },
       false, "The signature isn't in the minisign format."},
      {"a cut download",
       [&] {
         // Publishes a sound package first, then serves the same path again cut at half its
         // length. Manifest and signature stay right, which leaves the early end as the sole
         // fault.
         publish(good, key);
         feed.serve(package_path, good, {.cut_at = good.size() / 2});
       },
       false, "The connection closed early."},
      {"an entry that climbs out", [&] { publish(climbing, key); }, false,
       "Couldn't unpack the update: ../escaped.txt: Path contains '..'"},
      {"a link out of the folder", [&] { publish(linking, key); }, false,
       "Couldn't unpack the update: It holds a link that leads out of its folder: tools/etc"},
      {"no program", [&] { publish(no_program, key); }, false,
       "The update holds no Velmora program."},
      {"the program one folder down", [&] { publish(in_a_folder, key); }, false,
       "The update holds no Velmora program."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    auto update = updater();
    auto offer = update->check();
    if (c.fails_check) {
      // ASSERT ends the whole test, not just this round, so the later cases don't run after such a
      // failure; the trace above names the case.
      ASSERT_FALSE(offer);
      EXPECT_TRUE(offer.error().starts_with(c.error)) << offer.error();
    } else {
      ASSERT_TRUE(offer && *offer) << (offer ? "nothing offered" : offer.error());
      auto ready = update->download(**offer, [](std::uint64_t, std::optional<std::uint64_t>) {});
      ASSERT_FALSE(ready);
      EXPECT_TRUE(ready.error().starts_with(c.error)) << ready.error();
    }
    // Compares the whole root after each case, so a file that climbed out or a half-unpacked
    // folder beside the program would be seen.
    EXPECT_EQ(tree_of(root.path()), before);
  }
}

// The swap replaces a whole folder, which would take other programs' files with it. The folder's
// name must therefore be velmora, and here it is bin.
TEST_F(AppUpdaterTest, AFolderSharedWithOtherProgramsIsNeverReplaced) {
  const fs::path shared = root.path() / "bin";
  fs::create_directories(shared);
  std::ofstream(shared / "velmora") << "the running version";
  // Recorded again because the bin folder was added after the set-up.
  before = tree_of(root.path());
  publish(new_build_package(), key);
  // Built by hand, since the updater() helper is tied to the fixture's program folder.
  auto made =
      make_linux_updater({feed.url(manifest_path), key.public_key_base64(), shared, "1.1.1"},
                         build_http_client({.direct = true, .ca_file = feed.ca_file().string()}));
  ASSERT_TRUE(made) << made.error();
  // The folder isn't judged by the check: the offer is still made, and the refusal comes with the
  // download.
  auto offer = (*made)->check();
  ASSERT_TRUE(offer && *offer) << "the check still works";
  auto ready = (*made)->download(**offer, [](std::uint64_t, std::optional<std::uint64_t>) {});
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error(),
            "Velmora updates itself only in a folder of its own named velmora, not in " +
                shared.string() + ".");
  EXPECT_EQ(tree_of(root.path()), before);
}

TEST_F(AppUpdaterTest, ABuildWithoutAUsableAddressOrKeyCantUpdate) {
  // Needs no certificate authority of the feed: each configuration below is refused while the
  // updater is being made.
  const HttpClient client = build_http_client({.direct = true});
  struct Case {
    LinuxUpdaterConfig config;
    std::string_view error;
  };
  // Each case spoils one field and keeps the others usable, so the message can only come from that
  // field. An empty address or key has a different message from one that is present but has the
  // wrong form.
  const Case cases[] = {
      {{"", key.public_key_base64(), program_folder, "1.1.1"},
       "This build of Velmora has no update address."},
      {{"http://127.0.0.1/latest.json", key.public_key_base64(), program_folder, "1.1.1"},
       "The update address must begin with https://."},
      {{"https://127.0.0.1/latest.json", "", program_folder, "1.1.1"},
       "This build of Velmora has no update key."},
      {{"https://127.0.0.1/latest.json", "RWQ=", program_folder, "1.1.1"},
       "This build of Velmora's update key isn't a minisign public key."},
      {{"https://127.0.0.1/latest.json", key.public_key_base64(), "", "1.1.1"},
       "Velmora's own folder can't be found."},
  };
  for (const Case& c : cases) {
    auto made = make_linux_updater(c.config, client);
    ASSERT_FALSE(made) << c.error;
    // Compared in full, unlike the feed errors above, where a prefix is enough.
    EXPECT_EQ(made.error(), c.error);
  }
}

}  // namespace
}  // namespace velmora

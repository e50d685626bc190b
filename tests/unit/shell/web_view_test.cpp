// The page in the real web view: served from the program's own scheme under its policy, calling a
// command through the native bridge, hearing events, and kept on its own origin.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "shell/app_context.h"
#include "shell/main_window.h"
#include "shell/page_calls.h"
#include "support/private_desktop.h"
#include "unit/commands/fake_command_host.h"
#include "unit/shell/web_view_script.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::spin_until;

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = generate_app_context();
    window_.emplace(context_, calls_, MainWindow::Hooks{[] { return false; }, [] {}});
    window_->show();
    view_ = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window_->widget())));
  }

  std::string run(const std::string& body) { return test::run_script(view_, body); }

  std::string page_text() { return run("return document.body ? document.body.innerText : '';"); }

  test::FakeCommandHost host_;
  test::RecordingOpener opener_;
  AppContext context_;
  PageCalls calls_{host_, context_, opener_};
  std::optional<MainWindow> window_;
  WebKitWebView* view_ = nullptr;
};

TEST_F(WebViewTest, ThePageCallsACommandAndHearsEvents) {
  ASSERT_TRUE(spin_until([&] { return page_text().find("Velmora") != std::string::npos; }))
      << page_text();
  EXPECT_TRUE(window_->visible());

  // A command called from the page itself, through the same bridge.
  EXPECT_EQ(run("const r = await fetch('ipc://localhost/app_info', {method: 'POST', body: '{}'});"
                "return r.status + ' ' + await r.text();"),
            R"(200 {"name":"Velmora","version":"1.1.1"})");
  EXPECT_EQ(run("const r = await fetch('ipc://localhost/no_such', {method: 'POST', body: '{}'});"
                "return r.status + ' ' + await r.text();"),
            R"(400 "Command no_such not found")");

  // An event's payload arrives as data, whatever characters it holds.
  run("window.__seen = []; const old = window.__velmora_event;"
      "window.__velmora_event = (n, p) => { window.__seen.push(n + '=' + p); old && old(n, p); };"
      "return '';");
  window_->deliver_event("download-removed", R"({"x":"'); alert(1); ('"})");
  EXPECT_TRUE(spin_until([&] { return run("return window.__seen.length;") == "1"; }));
  EXPECT_EQ(run("return window.__seen[0];"), R"(download-removed={"x":"'); alert(1); ('"})");
}

TEST_F(WebViewTest, ThePolicyKeepsThePageToItself) {
  ASSERT_TRUE(spin_until([&] { return page_text().find("Velmora") != std::string::npos; }));
  // A script from elsewhere is refused by the page's policy.
  EXPECT_EQ(run("return await new Promise(done => {"
                "  document.addEventListener('securitypolicyviolation', e => done('blocked ' + "
                "e.violatedDirective));"
                "  const s = document.createElement('script'); s.src = 'http://127.0.0.1:9/x.js';"
                "  s.onload = () => done('loaded'); document.head.appendChild(s); });"),
            "blocked script-src-elem");
  // So is a request to a web server.
  EXPECT_EQ(run("try { await fetch('http://127.0.0.1:9/'); return 'fetched'; }"
                "catch (e) { return 'refused'; }"),
            "refused");
  // Navigation away from the page goes nowhere.
  run("location.href = 'https://example.com/'; return '';");
  spin_until([] { return false; }, 1s);
  EXPECT_EQ(run("return location.href;"), "velmora://localhost/index.html");
}

TEST_F(WebViewTest, ThePageMayOpenWebLinksOnly) {
  ASSERT_TRUE(spin_until([&] { return page_text().find("Velmora") != std::string::npos; }));
  auto open = [&](const std::string& url) {
    return run(
        "const r = await fetch('ipc://localhost/plugin:opener%7Copen_url', {method: 'POST',"
        " body: JSON.stringify({url: '" +
        url + "'})}); return r.status + ' ' + await r.text();");
  };
  EXPECT_EQ(open("https://example.com/"), "200 null");
  EXPECT_EQ(open("mailto:a@example.com"), "200 null");
  EXPECT_EQ(open("file:///etc/passwd"), R"(400 "opener|open_url is not allowed on this page")");
  EXPECT_EQ(run("const r = await fetch('ipc://localhost/plugin:opener%7Copen_url', {method: 'POST',"
                " body: JSON.stringify({url: 'https://example.com/', with: 'firefox'})});"
                "return r.status + ' ' + await r.text();"),
            R"(400 "opener|open_url can't open with a program of the page's choice")");
  EXPECT_EQ(run("const r = await fetch('ipc://localhost/plugin:dialog%7Copen', {method: 'POST', "
                "body: '{}'});"
                "return r.status + ' ' + await r.text();"),
            R"(400 "dialog|open is not allowed on this page")");
  EXPECT_EQ(opener_.opened,
            (std::vector<std::string>{"https://example.com/", "mailto:a@example.com"}));
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  velmora::test::PrivateDesktop desktop;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "the private display can't be opened\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}

// The page in the real web view: served from the program's own scheme under its policy, calling a
// command through the native bridge, hearing events, and kept on its own origin.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_context.h"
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

// What a right click offers: the stock actions of the menu that would be shown, none when no
// menu comes up. Connected after the window's own handler, so it sees what that one left.
struct MenuRecorder {
  int menus = 0;
  std::vector<WebKitContextMenuAction> actions;

  static gboolean record(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
    auto* self = static_cast<MenuRecorder*>(data);
    ++self->menus;
    self->actions.clear();
    for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
      self->actions.push_back(
          webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(at->data)));
    }
    return TRUE;  // the test shows nothing itself
  }
};

TEST_F(WebViewTest, TheViewIsNoBrowser) {
  ASSERT_TRUE(spin_until([&] { return page_text().find("Velmora") != std::string::npos; }));
  ASSERT_TRUE(spin_until([&] { return window_->visible(); }));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view_));
  MenuRecorder recorder;
  g_signal_connect(view_, "context-menu", G_CALLBACK(MenuRecorder::record), &recorder);
  run("window.__kept = 'yes'; window.__right_clicks = 0;"
      "document.addEventListener('contextmenu', () => window.__right_clicks++); return '';");

  // The centre of the first element matching `selector`, on the screen.
  auto centre = [&](const std::string& selector) {
    const std::string at =
        run("const r = document.querySelector('" + selector +
            "').getBoundingClientRect();"
            "return Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2);");
    int x = 0, y = 0;
    std::sscanf(at.c_str(), "%d %d", &x, &y);
    int left = 0, top = 0;
    gdk_window_get_origin(surface, &left, &top);
    return std::pair{left + x, top + y};
  };
  // Real input through the X server (xdotool), as a user's mouse and keyboard give it.
  auto input = [&](const std::string& xdotool_args) {
    ASSERT_EQ(std::system(("xdotool " + xdotool_args).c_str()), 0) << xdotool_args;
  };
  auto right_click = [&](std::pair<int, int> at) {
    const std::string before = run("return String(window.__right_clicks);");
    input(fmt::format("mousemove {} {} click 3", at.first, at.second));
    return spin_until([&] { return run("return String(window.__right_clicks);") != before; });
  };

  ASSERT_TRUE(right_click(centre("h1, h2, h3")));
  spin_until([] { return false; }, 1s);
  EXPECT_EQ(recorder.menus, 0) << "no browser menu on the page";

  ASSERT_TRUE(right_click(centre("input")));
  ASSERT_TRUE(spin_until([&] { return recorder.menus == 1; }));
  EXPECT_FALSE(recorder.actions.empty());
  for (WebKitContextMenuAction action : recorder.actions) {
    EXPECT_TRUE(action == WEBKIT_CONTEXT_MENU_ACTION_CUT ||
                action == WEBKIT_CONTEXT_MENU_ACTION_COPY ||
                action == WEBKIT_CONTEXT_MENU_ACTION_PASTE ||
                action == WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT ||
                action == WEBKIT_CONTEXT_MENU_ACTION_DELETE ||
                action == WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL)
        << "a text field offers editing only, not action " << action;
  }

  // Reload by key, by the menu's action and without the cache; back and forward by key and by
  // the mouse's side buttons. The page's state stays.
  const auto [x, y] = centre("h1, h2, h3");
  input(fmt::format("mousemove {} {} key F5 ctrl+r ctrl+shift+r alt+Left alt+Right click 8 click 9",
                    x, y));
  webkit_web_view_reload(view_);
  webkit_web_view_reload_bypass_cache(view_);
  spin_until([] { return false; }, 2s);
  EXPECT_EQ(run("return String(window.__kept);"), "yes");
  EXPECT_EQ(run("return location.href;"), "velmora://localhost/index.html");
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

// The page as a user sees it in the real window: WebKitGTK with the system's ICU and fonts, where
// number formats and right-to-left text can differ from the browser the journeys drive. A
// stand-in for the program (page_stand_in.js) answers the page's commands with plausible
// records. Each test leaves a screenshot in VELMORA_PAGE_SHOTS when that names a folder, else
// in a folder of its own.

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "shell/main_window.h"
#include "shell/page_calls.h"
#include "support/temp_folder.h"
#include "unit/commands/fake_command_host.h"
#include "unit/shell/web_view_script.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::spin_until;

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A module's text as a plain script: its exports become local names.
std::string script_of_module(std::string text) {
  for (std::size_t at = 0; (at = text.find("export ", at)) != std::string::npos;)
    text.erase(at, 7);
  return text;
}

class PageWindowTest : public ::testing::Test {
 protected:
  // Shows the page in `language` ("en" or "ar") with the stand-in program behind it, once its
  // downloads are listed.
  void open(const std::string& language) {
    context_ = generate_app_context();
    window_.emplace(context_, calls_, MainWindow::Hooks{[] { return false; }, [] {}});
    view_ = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window_->widget())));
    WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view_);
    const std::string source = "window.__standInLanguage = '" + language + "';\n(() => {\n" +
                               script_of_module(read_text(VELMORA_PAGE_RECORDS)) +
                               read_text(VELMORA_PAGE_STAND_IN) + "\n})();" +
                               "\nlocalStorage.setItem('velmora.language', '" + language + "');";
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(scripts, script);
    webkit_user_script_unref(script);
    gtk_window_resize(GTK_WINDOW(window_->widget()), 1280, 860);
    window_->show();
    webkit_web_view_reload(view_);
    ASSERT_TRUE(spin_until([&] {
      return run("return document.querySelectorAll('tr[data-id]').length;") == "7";
    })) << run("return document.body.innerText;");
    ASSERT_EQ(run("return document.documentElement.lang;"), language);
  }

  std::string run(const std::string& body) { return test::run_script(view_, body); }

  // Clicks the first element that `selector` finds (whose text holds `text`, when given).
  void click(const std::string& selector, const std::string& text = "") {
    ASSERT_EQ(run("const all = [...document.querySelectorAll(" + quoted(selector) +
                  ")];"
                  "const found = all.find(e => e.textContent.includes(" +
                  quoted(text) +
                  "));"
                  "if (!found) return 'none'; found.click(); return 'clicked';"),
              "clicked")
        << selector << " " << text;
    settle();
  }

  // Lets the page draw what the last step changed.
  void settle() {
    run("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return "
        "'';");
  }

  // The whole page, its scrolling column let out to full height, as a PNG named `name`; or,
  // given a `card` selector, the window's view with that card scrolled to its top.
  void shoot(const std::string& name, const std::string& card = "") {
    if (card.empty()) {
      run("const s = document.createElement('style'); s.id = 'shot';"
          "s.textContent = 'html,body,#root{height:auto!important} "
          "main{overflow:visible!important}';"
          "document.head.append(s); return '';");
    } else {
      run("document.querySelector(" + quoted(card) +
          ").scrollIntoView({block: 'start'}); return '';");
    }
    settle();
    cairo_surface_t* surface = nullptr;
    webkit_web_view_get_snapshot(
        view_, card.empty() ? WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT : WEBKIT_SNAPSHOT_REGION_VISIBLE,
        WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          *static_cast<cairo_surface_t**>(data) =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        },
        &surface);
    ASSERT_TRUE(spin_until([&] { return surface != nullptr; }));
    const fs::path file = shots_folder() / (name + ".png");
    EXPECT_EQ(cairo_surface_write_to_png(surface, file.c_str()), CAIRO_STATUS_SUCCESS) << file;
    cairo_surface_destroy(surface);
    run("document.getElementById('shot')?.remove(); return '';");
    settle();
  }

  static std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out + "'";
  }

  fs::path shots_folder() {
    const char* chosen = std::getenv("VELMORA_PAGE_SHOTS");
    fs::path folder = chosen && *chosen ? fs::path(chosen) : shots_.path();
    fs::create_directories(folder);
    return folder;
  }

  test::FakeCommandHost host_;
  test::RecordingOpener opener_;
  AppContext context_;
  PageCalls calls_{host_, context_, opener_};
  std::optional<MainWindow> window_;
  WebKitWebView* view_ = nullptr;
  test::TempFolder shots_;
};

// The header's buttons by their place: add links, subscriptions, site grabber, queues,
// browser extension, settings.
const std::string header_button = "header nav button";

TEST_F(PageWindowTest, AnArabicPageKeepsItsNumbersLatinItsDialogsInOrderAndItsRunsInOrder) {
  open("ar");
  shoot("main-ar");

  // No row mixes two digit systems; the downloading row has sizes, a speed and a percentage.
  EXPECT_EQ(run("return [...document.querySelectorAll('tr[data-id]')]"
                ".filter(r => /[0-9]/.test(r.innerText) && "
                "/[\\u0660-\\u0669\\u06f0-\\u06f9]/.test(r.innerText))"
                ".map(r => r.innerText).join(' | ');"),
            "");
  EXPECT_EQ(run("return /46%/.test(document.querySelector(\"tr[data-id='1']\").innerText) &&"
                " /1\\.2 GB/.test(document.querySelector(\"tr[data-id='1']\").innerText);"),
            "true")
      << run("return document.querySelector(\"tr[data-id='1']\").innerText;");

  // Opened in another order, the dialogs stand in theirs.
  for (int button : {5, 2, 1, 0, 3, 4}) {
    run("document.querySelectorAll('" + header_button + "')[" + std::to_string(button) +
        "].click(); return '';");
  }
  click("footer button");
  const std::string cards =
      "return [...document.querySelectorAll('main > div > section')].map(s => "
      "s.getAttribute('aria-label') ||"
      " document.getElementById(s.getAttribute('aria-labelledby'))?.textContent).filter(Boolean)."
      "join('|');";
  const std::string in_order =
      "ملحق المتصفح|قوائم الانتظار|إضافة عدة روابط|الاشتراكات|جامع الملفات|Velmora 1.1.1|الإعدادات";
  EXPECT_TRUE(spin_until([&] { return run(cards) == in_order; })) << run(cards);

  // The name-template hint reads its tokens left to right: each opening brace stands left of
  // the word it opens; so does the "1" of "(1–16)" before the "16".
  const std::string order_of =
      "const [text, a, b] = [arguments[0], arguments[1], arguments[2]];"
      "const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
      "for (let n = walker.nextNode(); n; n = walker.nextNode()) {"
      "  const at = n.textContent.indexOf(text); if (at < 0) continue;"
      "  const x = i => { const r = document.createRange(); r.setStart(n, at + i); r.setEnd(n, at "
      "+ i + 1);"
      "                   return r.getBoundingClientRect().left; };"
      "  return x(a) < x(b) ? 'left to right' : 'scrambled'; }"
      "return 'missing';";
  auto reads = [&](const std::string& text, int a, int b) {
    return run("return (function() {" + order_of + "})(" + quoted(text) + ", " + std::to_string(a) +
               ", " + std::to_string(b) + ");");
  };
  EXPECT_EQ(reads("{title} {quality}", 0, 1), "left to right");
  EXPECT_EQ(reads("{date} - {uploader}", 0, 1), "left to right");
  EXPECT_EQ(reads("(1–16)", 1, 3), "left to right");
  shoot("dialogs-ar");
}

// What the toolkit draws for the page (a select's list of options) follows the page's theme.
TEST_F(PageWindowTest, TheToolkitFollowsThePagesTheme) {
  const auto toolkit_dark = [] {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark == TRUE;
  };
  open("ar");  // dark
  EXPECT_TRUE(spin_until([&] { return toolkit_dark(); }));
  window_.reset();
  open("en");  // light
  EXPECT_TRUE(spin_until([&] { return !toolkit_dark(); }));
}

// Screenshots of the views a user looks at, in both languages, for looking at them: only when
// VELMORA_PAGE_SHOTS names a folder.
// Every view opens and draws in both languages; with VELMORA_PAGE_SHOTS naming a folder the
// pictures are kept there for a person to look at.
TEST_F(PageWindowTest, EveryViewOpensAndDrawsInBothLanguages) {
  for (const std::string language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    open(language);
    const auto header = [&](int button) {
      run("document.querySelectorAll('" + header_button + "')[" + std::to_string(button) +
          "].click(); return '';");
      settle();
    };

    click("tr[data-id='1']");
    click("section[aria-label] button[aria-expanded]");
    shoot("details-" + language);
    run("document.querySelector(\"tr[data-id='1']\").dispatchEvent(new MouseEvent('mouseover', "
        "{bubbles: true})); return '';");
    click("tr[data-id='3']");
    click("section[aria-label] button[aria-expanded]");
    shoot("details-done-" + language);

    run("const input = document.querySelector('main input');"
        "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, "
        "'https://videos.example.com/watch?v=abc');"
        "input.dispatchEvent(new Event('input', {bubbles: true}));"
        "input.closest('form') ? input.closest('form').requestSubmit() : input.dispatchEvent(new "
        "KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));"
        "return '';");
    ASSERT_TRUE(spin_until(
        [&] { return run("return document.querySelectorAll('fieldset').length > 0;") == "true"; }));
    click("fieldset label", "MP3");
    shoot("chooser-" + language, "main section");

    const char* names[] = {"add-links", "subscriptions", "grabber",
                           "queues",    "extension",     "settings"};
    for (int button : {5, 2, 1, 3, 4, 0}) {
      header(button);
      shoot(std::string(names[button]) + "-" + language, "main section");
      header(button);
    }
    click("footer button");
    shoot("about-" + language, "main section");
    click("footer button");
    window_->deliver_event("app-update", R"({"version":"1.2.0","current":"1.1.1","notes":""})");
    ASSERT_TRUE(spin_until(
        [&] { return run("return !!document.querySelector('[role=dialog]');") == "true"; }));
    settle();
    shoot("update-" + language);
    window_.reset();
  }
}

}  // namespace
}  // namespace velmora

/*
 * Fixes the JSON form of the settings: the exact text that is written, what the reader fills in or
 * leaves alone, and the message for each kind of refusal. Records go out through the compact or
 * the pretty writer and come back through one text reader, or through a reader that takes an
 * already parsed tree. The reader checks structure and types but does not clean values; that is
 * the work of clean_settings. Two helpers supply the input, one the shortest accepted text and the
 * other a record far from the defaults. The catch rules, which can also be written and read alone,
 * and make_category have short tests at the end.
 */
#include "settings/settings_json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/json/parser.h"

namespace velmora {
namespace {

// The smallest text every reader accepts, with `extra` members in front.
std::string minimal(std::string_view extra = "") {
  // Doubled braces stand for literal ones in a format string, and the {} between them takes
  // `extra`, which must therefore end in a comma unless it is empty. With "theme":null, as `extra`
  // the result is {"theme":null,"connections":8,"maxConcurrent":3}.
  return fmt::format(R"({{{}"connections":8,"maxConcurrent":3}})", extra);
}

// A record that differs from the defaults in every member, with texts that
// need escaping.
Settings full_record() {
  // A new member of Settings needs a value here too; left at its default, it would pass the round
  // trip even if it were never written or read.
  Settings s;
  s.connections = 16;
  s.max_concurrent = 1;
  s.download_dir = "/home/u/Däten \"quoted\"\\";
  s.catch_rules.enabled = false;
  s.catch_rules.extensions = {"zip", "ünï"};
  // The largest 64-bit value does not survive a detour through a double or a signed integer, so
  // the round trip would show one.
  s.catch_rules.min_size = UINT64_MAX;
  s.catch_rules.skip_sites = {"example.com"};
  s.catch_ask = false;
  s.double_click = DoubleClickAction::details;
  s.categories = {make_category("c1", "Line\nbreak\ttab", "a b"),
                  Category{"c2", "Folder", {}, "/srv/x"}};
  // 65535 and 255 are the largest values the reader takes for a time and a day. They are no real
  // clock time or weekday, which shows that the JSON layer stores them without judging. The second
  // queue has an empty schedule, so absent times are covered as well.
  s.queues = {
      Queue{"main", "Main queue", Schedule{0, 65535, {0, 6, 255}}, WhenDoneAction::shut_down},
      Queue{"night", "Night", Schedule{}, WhenDoneAction::close_app}};
  s.speed = Speed{100, SpeedProfile{60, 1439, 5}, 7};
  s.clipboard = false;
  s.proxy = Proxy{ProxyMode::socks5, "127.0.0.1", 1080, "me"};
  s.user_agent = "UA/1.0";
  s.name_template = "{uploader} - {title}";
  s.ytdlp_auto_update = false;
  s.defender_scan = true;
  s.close_to_tray = false;
  s.start_with_windows = true;
  s.notify = false;
  s.theme = "dark";
  s.language = "ar";
  s.auto_update = true;
  s.skip_version = "1.2.0";
  return s;
}

TEST(SettingsJson, DefaultRecordGoldenText) {
  // The compact form is compared byte by byte, so member order, nulls for absent values and empty
  // lists all count. The nameTemplate line needs the x delimiter because its text contains a
  // closing bracket followed by a quote, which would end a plain raw string early.
  EXPECT_EQ(
      write_settings(make_default_settings()),
      R"({"connections":8,"maxConcurrent":3,"downloadDir":null,"catch":{"enabled":true,)"
      R"("extensions":["zip","rar","7z","tar","gz","tgz","bz2","xz","zst","exe","msi","msix",)"
      R"("msixbundle","appx","apk","dmg","iso","img","pdf","epub","doc","docx","xls","xlsx","ppt",)"
      R"("pptx","mp4","mkv","avi","mov","wmv","webm","flv","m4v","3gp","mpg","mpeg","mp3","m4a",)"
      R"("aac","wav","flac","ogg","opus","wma"],"minSize":0,"skipSites":[]},"catchAsk":true,)"
      R"("doubleClick":"open","categories":[)"
      R"({"id":"video","name":"Video","extensions":["mp4","mkv","webm","avi","mov","wmv","flv",)"
      R"("m4v","3gp","mpg","mpeg","ts","m2ts","ogv"],"folder":null},)"
      R"({"id":"music","name":"Music","extensions":["mp3","m4a","aac","wav","flac","ogg","oga",)"
      R"("opus","wma","aiff"],"folder":null},)"
      R"({"id":"documents","name":"Documents","extensions":["pdf","epub","doc","docx","xls",)"
      R"("xlsx","ppt","pptx","txt","rtf","odt","ods","odp","csv"],"folder":null},)"
      R"({"id":"programs","name":"Programs","extensions":["exe","msi","msix","msixbundle",)"
      R"("appx","apk","dmg"],"folder":null},)"
      R"({"id":"compressed","name":"Compressed","extensions":["zip","rar","7z","tar","gz","tgz",)"
      R"("bz2","xz","zst","iso","img","cab"],"folder":null},)"
      R"({"id":"other","name":"Other","extensions":[],"folder":null}],)"
      R"("queues":[{"id":"main","name":"Main queue","schedule":{"start":null,"stop":null,)"
      R"("days":[]},"whenDone":"nothing"}],)"
      R"("speed":{"limitKbps":0,"profile":null,"hourlyCapMb":0},"clipboard":true,)"
      R"("proxy":{"mode":"system","host":"","port":0,"user":""},"userAgent":"",)"
      R"x("nameTemplate":"{title} ({quality})","ytdlpAutoUpdate":true,"defenderScan":false,)x"
      R"("closeToTray":true,"startWithWindows":false,"notify":true,"theme":"system",)"
      R"("language":"system","autoUpdate":false,"skipVersion":""})");
}

TEST(SettingsJson, PrettyLayoutGoldenText) {
  // The lists are cut down to keep the expected text short while still covering each shape: an
  // empty list stays on one line as [], a filled one puts its element on a line of its own, and
  // the category and the profile show objects nested at two blanks per level.
  Settings s = make_default_settings();
  s.catch_rules.extensions.clear();
  s.categories = {Category{"x", "X", {"a"}, std::nullopt}};
  s.queues.clear();
  s.speed.profile = SpeedProfile{1, 2, 3};
  EXPECT_EQ(write_settings_pretty(s),
            "{\n"
            "  \"connections\": 8,\n"
            "  \"maxConcurrent\": 3,\n"
            "  \"downloadDir\": null,\n"
            "  \"catch\": {\n"
            "    \"enabled\": true,\n"
            "    \"extensions\": [],\n"
            "    \"minSize\": 0,\n"
            "    \"skipSites\": []\n"
            "  },\n"
            "  \"catchAsk\": true,\n"
            "  \"doubleClick\": \"open\",\n"
            "  \"categories\": [\n"
            "    {\n"
            "      \"id\": \"x\",\n"
            "      \"name\": \"X\",\n"
            "      \"extensions\": [\n"
            "        \"a\"\n"
            "      ],\n"
            "      \"folder\": null\n"
            "    }\n"
            "  ],\n"
            "  \"queues\": [],\n"
            "  \"speed\": {\n"
            "    \"limitKbps\": 0,\n"
            "    \"profile\": {\n"
            "      \"from\": 1,\n"
            "      \"to\": 2,\n"
            "      \"limitKbps\": 3\n"
            "    },\n"
            "    \"hourlyCapMb\": 0\n"
            "  },\n"
            "  \"clipboard\": true,\n"
            "  \"proxy\": {\n"
            "    \"mode\": \"system\",\n"
            "    \"host\": \"\",\n"
            "    \"port\": 0,\n"
            "    \"user\": \"\"\n"
            "  },\n"
            "  \"userAgent\": \"\",\n"
            "  \"nameTemplate\": \"{title} ({quality})\",\n"
            "  \"ytdlpAutoUpdate\": true,\n"
            "  \"defenderScan\": false,\n"
            "  \"closeToTray\": true,\n"
            "  \"startWithWindows\": false,\n"
            "  \"notify\": true,\n"
            "  \"theme\": \"system\",\n"
            "  \"language\": \"system\",\n"
            "  \"autoUpdate\": false,\n"
            "  \"skipVersion\": \"\"\n"
            "}");
}

TEST(SettingsJson, BothFormsReadBackToAnEqualRecord) {
  // The default record alone would hide a member that is written but not read back, since the
  // reader fills in that same default; full_record brings it to light. Both layouts go through the
  // same reader and must give equal records.
  for (const Settings& s : {make_default_settings(), full_record()}) {
    for (const std::string& text : {write_settings(s), write_settings_pretty(s)}) {
      auto back = read_settings(text);
      ASSERT_TRUE(back.has_value()) << back.error().text() << "\n" << text;
      EXPECT_EQ(*back, s) << text;
    }
  }
}

TEST(SettingsJson, ValueReaderFollowsTheTextReader) {
  // The tree comes from the writer's own text, so the value reader sees the same members that the
  // text reader does in the round trip above.
  auto tree = json::parse(write_settings(full_record()));
  ASSERT_TRUE(tree.has_value());
  auto back = read_settings_value(*tree);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, full_record());

  // The literal is valid JSON, so the parse result can be dereferenced unchecked; the failure
  // expected here is the missing member, not the syntax.
  auto missing = read_settings_value(*json::parse(R"({"connections":8})"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "missing field `maxConcurrent`");
}

TEST(SettingsJson, ReadsValuesAsTheyStand) {
  // The two required members alone give the default record.
  auto defaults = read_settings("  \n" + minimal() + " \t\r\n");
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(*defaults, make_default_settings());

  // Values that fit their types are kept even where clean_settings would change them: it would
  // turn the counts 0 and 100 into 1 and 10 and the theme "Neon" into "system". The unknown
  // members `future` and `later` are skipped together with everything nested in them.
  auto s =
      read_settings(R"({"connections":0,"maxConcurrent":100,"downloadDir":"","theme":"Neon",)"
                    R"("queues":[{"name":"Q","id":"q"},{"id":"s","name":"S","schedule":)"
                    R"({"start":1500,"stop":null,"days":[7,9]}}],)"
                    R"("categories":[{"id":"c","name":"C","extensions":[]}],)"
                    R"("catch":{"enabled":false},"speed":{"profile":null},"proxy":{"port":65535},)"
                    R"("future":{"deep":[1,{"x":null}]},"later":[true]})");
  ASSERT_TRUE(s.has_value()) << s.error().text();
  EXPECT_EQ(s->connections, 0u);
  EXPECT_EQ(s->max_concurrent, 100u);
  EXPECT_EQ(s->download_dir, std::optional<std::string>(""));  // empty text, not none
  EXPECT_EQ(s->theme, "Neon");
  ASSERT_EQ(s->queues.size(), 2u);
  // This queue gave its name before its id, so member order is free, and its absent schedule and
  // whenDone take their defaults.
  EXPECT_EQ(s->queues[0], (Queue{"q", "Q", Schedule{}, WhenDoneAction::nothing}));
  // An explicit null for `stop` reads as no time, and the start of 1500 and the days 7 and 9 come
  // through untouched.
  EXPECT_EQ(s->queues[1].schedule, (Schedule{1500, std::nullopt, {7, 9}}));
  EXPECT_EQ(s->categories[0].folder, std::nullopt);
  // An absent member of the catch rules keeps the built-in list.
  EXPECT_FALSE(s->catch_rules.enabled);
  EXPECT_EQ(s->catch_rules.extensions, make_default_catch_rules().extensions);
  EXPECT_EQ(s->proxy.port, 65535);
  // Unknown members disappear on the next write.
  EXPECT_EQ(write_settings(*s).find("future"), std::string::npos);

  // A list that is present but empty means no extensions at all, so it must not be filled with the
  // built-in ones as an absent list is.
  auto empty_list = read_settings(minimal(R"("catch":{"extensions":[]},)"));
  ASSERT_TRUE(empty_list.has_value());
  EXPECT_TRUE(empty_list->catch_rules.extensions.empty());
}

TEST(SettingsJson, RefusesWhatTheRecordDoesNotAllow) {
  struct Case {
    std::string text;
    std::string fault;  // the start of the error text
  };
  // Null is refused for the members tried here, although downloadDir and the speed profile accept
  // it. Integers must fit their type: 65536 is one past the largest u16, and 300 is above 255, the
  // largest u8. Variant names are matched by case, so "shutdown" is not "shutDown". A repeated
  // member is refused even when the record knows no such name, and a number with a fraction part
  // is refused even when that part is zero.
  const Case cases[] = {
      {"{}", "missing field `connections`"},
      {R"({"connections":8})", "missing field `maxConcurrent`"},
      {minimal(R"("downloadDir":5,)"), "invalid type: integer `5`, expected a string"},
      {minimal(R"("catch":null,)"), "invalid type: null, expected struct CatchRules"},
      {minimal(R"("speed":null,)"), "invalid type: null, expected struct Speed"},
      {minimal(R"("theme":null,)"), "invalid type: null, expected a string"},
      {minimal(R"("catchAsk":null,)"), "invalid type: null, expected a boolean"},
      {R"({"connections":8.0,"maxConcurrent":3})",
       "invalid type: floating point `8.0`, expected u64"},
      {R"({"connections":-1,"maxConcurrent":3})", "invalid value: integer `-1`, expected u64"},
      {R"({"connections":"8","maxConcurrent":3})", "invalid type: string \"8\", expected u64"},
      {minimal(R"("queues":[{"id":"q"}],)"), "missing field `name`"},
      {minimal(R"("queues":[{"id":"q","name":"Q","schedule":{"start":70000}}],)"),
       "invalid value: integer `70000`, expected u16"},
      {minimal(R"("queues":[{"id":"q","name":"Q","schedule":{"days":[1,300]}}],)"),
       "invalid value: integer `300`, expected u8"},
      {minimal(R"("queues":[{"id":"q","name":"Q","whenDone":"shutdown"}],)"),
       "unknown variant `shutdown`, expected one of `nothing`, `closeApp`, `sleep`, `shutDown`"},
      {minimal(R"("categories":[{"id":"c","name":"C"}],)"), "missing field `extensions`"},
      {minimal(R"("categories":[{"id":"c","name":"C","extensions":[1]}],)"),
       "invalid type: integer `1`, expected a string"},
      {minimal(R"("proxy":{"mode":"SOCKS5"},)"),
       "unknown variant `SOCKS5`, expected one of `system`, `none`, `http`, `socks5`"},
      {minimal(R"("proxy":{"port":65536},)"), "invalid value: integer `65536`, expected u16"},
      {minimal(R"("speed":{"profile":{"from":1,"to":2}},)"), "missing field `limitKbps`"},
      {minimal(R"("doubleClick":"Open",)"),
       "unknown variant `Open`, expected one of `open`, `folder`, `details`"},
      {minimal(R"("catch":{"minSize":null},)"), "invalid type: null, expected u64"},
      {minimal(R"("catch":{"skipSites":"a.com"},)"),
       "invalid type: string \"a.com\", expected a sequence"},
      {minimal(R"("catch":{"enabled":true,"enabled":false},)"), "duplicate field `enabled`"},
      {minimal(R"("connections":8,)"), "duplicate field `connections`"},
      {minimal(R"("unknown":1,"unknown":2,)"), "duplicate field `unknown`"},
      {minimal() + " x", "trailing characters"},
      {"\xEF\xBB\xBF" + minimal(), "expected value"},
      {"[]", "invalid type: sequence, expected struct Settings"},
  };
  for (const Case& c : cases) {
    auto s = read_settings(c.text);
    // This must stop the test, because a text that was accepted has no error to look at on the
    // next line.
    ASSERT_FALSE(s.has_value()) << c.text;
    EXPECT_TRUE(s.error().message.starts_with(c.fault)) << c.text << "\n" << s.error().text();
  }
}

TEST(CatchRulesJson, CompactGoldenTextAndReadBack) {
  // `enabled` is not set here and still comes out as true, so a plain CatchRules starts switched
  // on.
  CatchRules rules;
  rules.extensions = {"zip"};
  rules.min_size = 1000;
  rules.skip_sites = {"a.com", "b.org"};
  const std::string text = write_catch_rules(rules);
  EXPECT_EQ(
      text,
      R"({"enabled":true,"extensions":["zip"],"minSize":1000,"skipSites":["a.com","b.org"]})");
  EXPECT_EQ(read_catch_rules(text), rules);
  // An absent list brings in the 45 built-in extensions here too, so reading the rules alone
  // follows the same defaults as reading them within the settings.
  EXPECT_EQ(read_catch_rules(R"({"enabled":false})")->extensions.size(), 45u);
  // The minimum size is unsigned; -1 has to fail the read instead of wrapping round to a huge
  // minimum.
  EXPECT_FALSE(read_catch_rules(R"({"minSize":-1})").has_value());
}

TEST(Settings, MakeCategoryDropsEmptyWords) {
  // Splitting "a  b " at each blank gives "a", an empty word, "b" and another empty word; the
  // empty ones must not become extensions.
  EXPECT_EQ(make_category("x", "X", "a  b ").extensions, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(make_category("other", "Other", "").extensions.empty());
  // A new category has no folder of its own, which is nullopt and not empty text.
  EXPECT_EQ(make_category("x", "X", "  ").folder, std::nullopt);
}

}  // namespace
}  // namespace velmora

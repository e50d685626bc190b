#include "engine/link_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

const std::string drm_tail =
    " protects its videos and music with DRM. Velmora doesn't download from DRM streaming "
    "services.";

TEST(LinkProbeRules, TrimsAndRefusesOtherSchemes) {
  EXPECT_EQ(check_probe_link(" \n\thttps://example.org/a.zip \r\n\u3000"),
            "https://example.org/a.zip");
  EXPECT_EQ(check_probe_link("http://example.org/"), "http://example.org/");
  for (std::string_view link :
       {"HTTPS://example.org/a.zip", "ftp://example.org/a.zip", "example.org/a.zip", "", "  "}) {
    EXPECT_EQ(check_probe_link(link), std::unexpected(std::string(link_scheme_error))) << link;
  }
}

TEST(LinkProbeRules, DrmServices) {
  struct Case {
    std::string_view link;
    std::optional<std::string_view> service;
  };
  const Case cases[] = {
      {"https://www.netflix.com/watch/1", "Netflix"},
      {"https://NETFLIX.com/", "Netflix"},
      {"https://notnetflix.com/watch/1", std::nullopt},
      {"https://netflix.com.example.org/", std::nullopt},
      {"https://www.amazon.com/gp/video/detail/1", "Prime Video"},
      {"https://www.amazon.com/GP/Video/detail/1", "Prime Video"},
      {"https://www.amazon.com/gp/product/1", std::nullopt},
      {"https://www.primevideo.com/x", "Prime Video"},
      {"https://tv.apple.com/show", "Apple TV+"},
      {"https://music.apple.com/album", "Apple Music"},
      {"https://www.apple.com/music", std::nullopt},
      {"https://open.spotify.com/track/1", "Spotify"},
      {"https://play.max.com/", "Max"},
      {"https://www.hbomax.com/", "HBO Max"},
      {"https://www.crunchyroll.com/", "Crunchyroll"},
      {"https://example.org/netflix.com", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drm_service_for(c.link), c.service) << c.link;
  }
  EXPECT_EQ(check_probe_link("  https://www.disneyplus.com/video/1"),
            std::unexpected("Disney+" + drm_tail));
  EXPECT_EQ(drm_services().size(), 15u);
}

TEST(LinkProbeRules, ALinkThatDoesNotParseSkipsTheDrmTable) {
  EXPECT_EQ(drm_service_for("https://"), std::nullopt);
  EXPECT_EQ(check_probe_link("https://"), "https://");
}

TEST(LinkProbeRules, WhatTheMediaProbeDecides) {
  for (std::string_view type :
       {"text/html; charset=utf-8", " Application/XHTML+XML", "application/vnd.apple.mpegurl",
        "application/x-mpegurl", "audio/mpegurl", "audio/x-mpegurl", "application/dash+xml"}) {
    EXPECT_TRUE(is_media_content_type(type)) << type;
  }
  EXPECT_FALSE(is_media_content_type("application/octet-stream"));
  EXPECT_FALSE(is_media_content_type("text/plain"));

  FileProbe probe;
  probe.file_name = "movie.mp4";
  probe.content_type = "video/mp4";
  EXPECT_FALSE(needs_media_probe(probe));
  probe.file_name = "LIVE.M3U8";
  EXPECT_TRUE(needs_media_probe(probe));
  probe.file_name = "manifest.mpd";
  probe.content_type.reset();
  EXPECT_TRUE(needs_media_probe(probe));
  probe.file_name = "page";
  probe.content_type = "text/html";
  EXPECT_TRUE(needs_media_probe(probe));
}

TEST(LinkProbeRules, ThePlainFileChoice) {
  FileProbe probe;
  probe.total = 12345;
  probe.file_name = "Report.Final.PDF";
  PlainFileChoice choice = describe_plain_file(probe);
  EXPECT_EQ(choice.title, "Report.Final.PDF");
  EXPECT_EQ(choice.site, "Direct link");
  EXPECT_EQ(choice.option_id, "file");
  EXPECT_EQ(choice.label, "Original file");
  EXPECT_EQ(choice.ext, "pdf");
  EXPECT_EQ(choice.size, 12345u);

  EXPECT_EQ(file_name_extension("notes"), "");
  EXPECT_EQ(file_name_extension("notes."), "");
  EXPECT_EQ(file_name_extension("a.TAR.Gz"), "gz");
}

}  // namespace
}  // namespace velmora

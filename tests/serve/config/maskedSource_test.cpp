#include "host/serve/config/maskedSource.h"

#include <gtest/gtest.h>

#include <utility>

namespace host::serve {
namespace {

TEST(MaskedSource, ShowsNoPassword) {
  const std::pair<const char*, const char*> rows[] = {
      {"rtsp://cam.lan/live", "rtsp://cam.lan/live"},
      {"rtsp://cam.lan:554/live@2?x=1", "rtsp://cam.lan:554/live@2?x=1"},
      {"http://[::1]:80/a@b", "http://[::1]:80/a@b"},
      {"rtsp://u@cam/live", "rtsp://u@cam/live"},
      {"/rec/a:b@c.mp4", "/rec/a:b@c.mp4"},
      {"-", "-"},
      {"", ""},
      {"://", "://"},
      {"rtsp://u:pw@cam:554/live", "rtsp://u:***@cam:554/live"},
      {"rtsp://u:p@w@[fe80::1]:554/", "rtsp://u:***@[fe80::1]:554/"},
      {"rtsp://u:p/w?#@cam/live", "rtsp://u:***@cam/live"},
      {"rtsp://:pw@cam", "rtsp://:***@cam"},
      {"rtsp:u:pw@cam/live", "rtsp:***@cam/live"},
      {"u:pw@cam/live", "u:***@cam/live"},
      {"concat:http://u:a@h/1|http://v:b@h/2", "concat:http://u:***@h/1|http://v:***@h/2"},
      {"srt://h:9?passphrase=abc&mode=caller", "srt://h:9?passphrase=***&mode=caller"},
      {"http://h/live.m3u8?Token=a/b+c==&x=1#k", "http://h/live.m3u8?Token=***&x=1#k"},
      {"rtsp://h/user=a&password=b&channel=1", "rtsp://h/user=a&password=***&channel=1"},
      {"http://h/cgi?usr=a&psw=b", "http://h/cgi?usr=a&psw=***"},
      {"srt://h:9?streamid=#!::u=a,r=b:c|d&mode=caller", "srt://h:9?streamid=***&mode=caller"},
      {"RTMPS://h/app/inst/k-1/?x=1", "RTMPS://h/app/inst/***/?x=1"},
      {"http://h/a/b", "http://h/a/b"},
      {"rtmp://h/app pubPasswd=b live=1", "rtmp://h/app pubPasswd=*** live=1"}};
  for (const auto& [source, masked] : rows) EXPECT_EQ(maskedSource(source), masked);
}

TEST(MaskedSource, IsKnownInTheTextOfAnError) {
  const std::string source = "rtsp://u:p%40ss@cam/live?key=0815";
  EXPECT_EQ(maskedText("cannot open '" + source + "': timed out", source),
            "cannot open 'rtsp://u:***@cam/live?key=***': timed out");
  EXPECT_EQ(maskedText("user u, password p@ss or p%40ss, 0815 refused", source),
            "user u, password *** or ***, *** refused");
  EXPECT_EQ(maskedText("cat came: cannot play cam ('rtmp://h/b/cam'), cam2", "rtmp://h/a/cam"),
            "cat came: cannot play *** ('rtmp://h/b/***'), cam2");
  EXPECT_EQ(maskedText("redirected to http://x:y@h/a: 404", source), "redirected to http://x:***@h/a: 404");
  EXPECT_EQ(maskedText("a: b @ c", source), "a: b @ c");
}

TEST(MaskedSource, CoversOptions) {
  EXPECT_EQ(maskedOption("headers=Authorization: Basic dTpw"), "headers=***");
  EXPECT_EQ(maskedOption("passphrase=a=b"), "passphrase=***");
  EXPECT_EQ(maskedOption("http_proxy=http://u:pw@h"), "http_proxy=http://u:***@h");
  EXPECT_EQ(maskedOption("rtsp_transport=tcp"), "rtsp_transport=tcp");
}

}  // namespace
}  // namespace host::serve

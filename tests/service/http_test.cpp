// The status server: LED pictures, the Basic login, the status text and page, and the
// server itself on a loopback port, driven by curl and by raw sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/codepage.h"
#include "platform/tcpclient.h"
#include "platform/textutil.h"
#include "service/http/basicauth.h"
#include "service/http/gzip.h"
#include "service/http/ledimage.h"
#include "service/http/metrics.h"
#include "service/http/requesthead.h"
#include "service/http/statusserver.h"
#include "service/http/statustext.h"
#include "support/listener.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace vx {
namespace {

// --- LED picture -----------------------------------------------------------------------

uint32_t Le32(const std::string& b, size_t at) {
  // Assembles four bytes starting at `at` as a little-endian number, the byte order of every field
  // in a bitmap header. The top byte is widened to uint32_t before its 24-bit shift, so a byte of
  // 0x80 or more does not land in the sign bit of the int that uint8_t is promoted to.
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// The colour number of pixel (x, y) of a 24-bit bottom-up bitmap file.
uint32_t BitmapPixel(const std::string& bmp, int x, int y) {
  // The pixel data offset sits at byte 10, the width at 18 and the height at 22, following the
  // 14-byte file header layout checked in the first LED test.
  const uint32_t offset = Le32(bmp, 10);
  // Each row holds three bytes per pixel, rounded up to a multiple of four. For width 13 that is
  // 39 bytes, and (39 + 3) / 4 * 4 gives 40.
  const uint32_t row = (Le32(bmp, 18) * 3 + 3) / 4 * 4;
  // A positive height stores rows bottom-up, so picture row y is stored row height - 1 - y. For y
  // = 0 and height 13 that is stored row 12, at 54 + 12 * 40 + x * 3.
  const size_t at = offset + (Le32(bmp, 22) - 1 - y) * row + x * 3;
  // The file stores blue, green, red. Red goes to the low byte and blue to the high byte, the same
  // layout as the colour numbers handed to LedBitmap, so they compare directly.
  return static_cast<uint8_t>(bmp[at + 2]) | static_cast<uint8_t>(bmp[at + 1]) << 8 |
         static_cast<uint8_t>(bmp[at]) << 16;
}

TEST(LedBitmap, HeadersDescribeA13By13TrueColourPicture) {
  const std::string bmp = LedBitmap(255);
  // 14 bytes of file header, 40 of info header and 13 rows of 40 bytes give 574, the size the
  // server test expects on the wire.
  ASSERT_EQ(bmp.size(), 14u + 40u + 13u * 40u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // The file header repeats the whole file size, and 54 = 14 + 40 places the pixels right after
  // both headers.
  EXPECT_EQ(Le32(bmp, 2), bmp.size());
  EXPECT_EQ(Le32(bmp, 10), 54u);
  EXPECT_EQ(Le32(bmp, 14), 40u);
  EXPECT_EQ(Le32(bmp, 18), 13u);
  EXPECT_EQ(Le32(bmp, 22), 13u);  // positive: rows bottom-up
  // One colour plane and 24 bits per pixel, with compression 0 meaning uncompressed rows, which is
  // what BitmapPixel assumes.
  EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
  EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
  EXPECT_EQ(Le32(bmp, 30), 0u);
  // Row padding stays zero.
  for (int y = 0; y < 13; ++y) EXPECT_EQ(bmp[54 + y * 40 + 39], '\0');
}

// The expected picture is given top row first, so it also checks that LedBitmap writes rows in
// bottom-up order.
TEST(LedBitmap, DrawsRimHighlightAndBodyForEachLampColour) {
  // W white, R rim, H highlight, B body.
  const char* const kPicture[13] = {
      "WWWWRRRRRWWWW", "WWRRBBBBBRRWW", "WRBBBBBBBBBRW", "WRBBHHHBBBBRW", "RBBHHHBBBBBBR",
      "RBBHHBBBBBBBR", "RBBHBBBBBBBBR", "RBBBBBBBBBBBR", "RBBBBBBBBBBBR", "WRBBBBBBBBBRW",
      "WRBBBBBBBBBRW", "WWRRBBBBBRRWW", "WWWWRRRRRWWWW"};
  // Three lamp colours; only the body pixels change with the colour, so each must match the fixed
  // rim, highlight and white corners.
  for (uint32_t colour : {65356u, 255u, 16777215u}) {
    const std::string bmp = LedBitmap(colour);
    for (int y = 0; y < 13; ++y) {
      for (int x = 0; x < 13; ++x) {
        const char kind = kPicture[y][x];
        // Rim, highlight and corners are fixed; every other pixel must be exactly the colour
        // passed in.
        const uint32_t want = kind == 'W'   ? 0xFFFFFFu
                              : kind == 'R' ? 0x808080u
                              : kind == 'H' ? 0xF0FBFFu  // red 255, green 251, blue 240
                                            : colour;
        ASSERT_EQ(BitmapPixel(bmp, x, y), want) << "colour " << colour << " at " << x << "," << y;
      }
    }
  }
  // Pixel (6, 6) lies in the body. 65356 is 0x00FF4C, which in the red-low layout of BitmapPixel
  // reads back unchanged.
  EXPECT_EQ(BitmapPixel(LedBitmap(65356), 6, 6), 0x00FF4Cu);  // red 76, green 255
}

// --- Basic authorisation ---------------------------------------------------------------

TEST(BasicAuthorization, ParsesOrGivesEmptyCredentials) {
  struct Case {
    std::string header;
    std::string user;
    std::string password;
  };
  // Every malformed header, whether a wrong scheme, a missing blank, bad base64 length, padding in
  // the middle or a foreign character, yields two empty strings rather than an error. A valid
  // decode without ":" puts everything into the user. The UTF-8 and the Latin-1 spelling of the
  // same name both produce the single-byte form, so the parser converts UTF-8 input.
  const Case cases[] = {
      {"Basic dXNlcjpwYXNz", "user", "pass"},
      {"basic dXNlcjpwYXNz", "user", "pass"},  // the scheme in any case
      {"  Basic   dXNlcjpwYXNz  ", "user", "pass"},
      {"Basic dXNlcjpwYTpzcw==", "user", "pa:ss"},  // the name ends at the first ":"
      {"Basic OnBhc3M=", "", "pass"},
      {"Basic dXNlcg==", "user", ""},            // no ":" at all
      {"Basic SsO8cmdlbjpw", "J\xFCrgen", "p"},  // UTF-8 from the browser
      {"Basic SvxyZ2VuOnA=", "J\xFCrgen", "p"},  // Latin-1 from the browser
      {"", "", ""},
      {"Basic", "", ""},
      {"Basic ", "", ""},
      {"Bearer dXNlcjpwYXNz", "", ""},
      {"BasicdXNlcjpwYXNz", "", ""},
      {"Basic dXNlcjpwYXN", "", ""},   // not whole groups of four
      {"Basic dXNl=jpwYXNz", "", ""},  // padding inside
      {"Basic dXNlcjpw!XNz", "", ""},
      {"Basic ====", "", ""},
  };
  // Each case is checked on both fields, and the header is streamed into the failure message to
  // show which case broke.
  for (const Case& c : cases) {
    BasicCredentials got = ParseBasicAuthorization(c.header);
    EXPECT_EQ(got.user, c.user) << c.header;
    EXPECT_EQ(got.password, c.password) << c.header;
  }
}

// --- Request head ----------------------------------------------------------------------

TEST(RequestHead, DecodesThePathAndKeepsTheQueryRaw) {
  struct Case {
    std::string target, path, query;
  };
  // Only the part before the first "?" is percent-decoded; the query is returned byte for byte,
  // even when it holds a further "?" or escapes. A decoded %00 gives a real NUL byte inside the
  // path, so the path must be handled with its length and not as a C string.
  const Case cases[] = {
      {"/getstatus.html", "/getstatus.html", ""},
      {"/getstatus%2Ehtml", "/getstatus.html", ""},
      {"/a%20b+c", "/a b+c", ""},  // "+" is no blank in a path
      {"/%zz%4", "/%zz%4", ""},    // broken escapes stay as they are
      {"/%", "/%", ""},
      {"/%00x", std::string("/\0x", 3), ""},
      {"/getledimage.bmp?%32%35%35", "/getledimage.bmp", "%32%35%35"},
      {"/x?a=1&b=%41?c", "/x", "a=1&b=%41?c"},
      {"/x?", "/x", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const RequestTarget t = SplitRequestTarget(c.target);
    EXPECT_EQ(t.path, c.path) << c.target;
    EXPECT_EQ(t.query, c.query) << c.target;
  }
}

TEST(RequestHead, AcceptsGzipOnlyWhenOfferedWithAQualityAboveZero) {
  // The coding is matched as a whole token in any case, with "x-gzip" as an alias and "*" as a
  // wildcard. A q value of zero in any decimal spelling refuses it, and an explicit gzip entry
  // decides over "*". A header of only empty parameters offers nothing.
  const std::pair<std::string, bool> cases[] = {
      {"gzip", true},
      {"gzip, deflate, br", true},
      {"deflate, GZIP;q=0.5", true},
      {"x-gzip", true},
      {"*", true},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"*, gzip;q=0", false},  // named refusal outweighs the wildcard
      {"*;q=0", false},
      {"deflate, br", false},
      {"gzipper", false},
      {"", false},
      {";q=1,,", false},
  };
  for (const auto& [header, want] : cases) EXPECT_EQ(AcceptsGzip(header), want) << header;
}

// Inflates a complete gzip stream in one call and fails the calling test if it is not a single
// well-formed stream.
std::string Gunzip(const std::string& gz) {
  z_stream z{};
  // Adding 16 to MAX_WBITS tells zlib to expect and check the gzip header and trailer instead of a
  // raw zlib stream.
  EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  // A fixed 1 MiB output buffer; every text inflated in these tests is far smaller, so one inflate
  // call with Z_FINISH can finish.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  // Z_STREAM_END is only returned once the trailer's CRC and length have matched the inflated
  // data, so this also checks what GzipTrailer wrote.
  EXPECT_EQ(rc, Z_STREAM_END) << z.msg;
  EXPECT_EQ(z.avail_in, 0u);  // nothing after the trailer
  // Cuts the buffer down to the bytes zlib actually produced.
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Two pieces are compressed separately and joined under one gzip header, as a server can do with a
// shared head and tail. The test checks that the joined stream inflates to the concatenated text.
TEST(Gzip, PiecesCompressedApartMakeOneStream) {
  std::string head = "Kopf\r\n";
  std::string tail;
  for (int i = 0; i < 3000; ++i)
    tail += "[start]\r\nname=Ereignis " + std::to_string(i) + "\r\n[ende]";
  // The four pairs cover both pieces filled, and each of the pieces empty alone or together, so an
  // empty Deflate result must still join cleanly.
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {head, tail}, {"", tail}, {head, ""}, {"", ""}}) {
    // Only the second piece is deflated with the flag set, so only its output may end the deflate
    // stream; the first must leave it open for the next piece.
    const DeflatedText da = Deflate(a, false);
    const DeflatedText db = Deflate(b, true);
    // The trailer needs the CRC of the whole text; CombineCrc builds it from the two piece CRCs
    // and the length of the second piece, and the length field is the sum of both sizes.
    const std::string stream = GzipHeader() + da.data + db.data +
                               GzipTrailer(CombineCrc(da.crc, db.crc, db.size), da.size + db.size);
    EXPECT_EQ(Gunzip(stream), a + b);
  }
  EXPECT_EQ(Gunzip(Gzip(tail)), tail);
  // The tail repeats one short block 3000 times, so gzip must shrink it below a fifth of its size.
  EXPECT_LT(Gzip(tail).size(), tail.size() / 5);
}

// --- Status text and page --------------------------------------------------------------

class FakeSource final : public StatusSource {
 public:
  // Hands the caller the live event list directly, so the race test below sees the same objects
  // the writer thread changes.
  void ReadEvents(const std::function<void(const TServiceEventListe&)>& read) const override {
    read(events);
  }
  int32_t ThreadCount() const override { return threads.load(); }
  std::string Standortname() const override { return ort; }
  const TBenutzerListe& Benutzer() const override { return users; }
  // Fixed lamp colours. The page test shows how they are used: a good event gets the first colour
  // under "gut" and the third under "schlecht", and an event in alert gets the third and then the
  // second.
  LedColours Leds() const override { return {65356, 255, 16777215}; }
  std::optional<uint64_t> StateGeneration() const override { return generation; }
  ServiceMetrics Metrics() const override { return metrics; }

  // Builds an active block with a fixed command and parameter and appends it through AddEvent. It
  // returns the new last event so a test can set its fields after the fact.
  TServiceEvent& Add(const std::string& name) {
    TEventBlock block;
    block.aktiv = "X";
    block.event.Name = name;
    block.event.Befehl = "CheckDirectory";
    block.event.Param1 = "/srv";
    AddEvent(events, block, clock);
    return *events.back();
  }

  // The tick starts at 0 and the wall time is fixed, so every "zeit=" line is predictable once the
  // zone is pinned to UTC.
  ManualClock clock{0, WallTime(std::chrono::seconds(1772694489))};  // 05.03.2026 07:08:09 UTC
  TServiceEventListe events;
  std::atomic<int32_t> threads{0};
  std::string ort = "Haus 7";
  TBenutzerListe users;
  // Empty by default; only the shared-answer test sets a generation.
  std::optional<uint64_t> generation;
  ServiceMetrics metrics;
};

class StatusContent : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pins the local zone to UTC so the wall time prints as 07:08:09 on any host; TearDown removes
    // it again so later tests see the host zone.
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
  FakeSource source_;
};

TEST_F(StatusContent, TextHasTheHeaderAndOneBlockPerEvent) {
  source_.clock.SetTick(4000000000u);  // above the signed range
  source_.threads = 3;
  TServiceEvent& e = source_.Add("Platte");
  e.Mail_Server_Num = "0";
  e.FehlerText_Lang = "Zeile 1\rZeile 2";
  e.FehlerText_Kurz = "fk";
  e.WiederGutText_Lang = "gl";
  e.WiederGutText_Kurz = "gk";
  e.WiederholungText_Kurz = "wk";
  e.WiederholungText_Lang = "wl";
  e.Param2 = "2";
  e.Param3 = "3";
  e.Param4 = "4";
  e.Pruefzeit = "07:30:00";
  // Ausfallzeit is printed as an unsigned 32-bit number, so -2 becomes 2^32 - 2 = 4294967294,
  // while Wiederholungszeit keeps its sign as -1.
  e.Ausfallzeit = -2;
  e.Wiederholungszeit = -1;
  e.EMail_Send_An = "an@x";
  e.EMail_Send_Von = "von@x";
  e.LogFile = "/var/log/p.log";
  e.invertEvent_1 = true;
  e.fehlerruecktext.Set("weg");
  e.wert1.Set("0");
  e.LastInOrdnungTime = 3000000000u;
  e.Mail_sended_Time = 3500000000u;
  e.Mail_sended = true;
  e.lastausfallaktiv = 1;
  e.dayscheck.Set(";05.03.2026;");
  source_.Add("Zweite");

  const std::string text = BuildStatusText(source_, source_.clock);
  // Fields come out in a fixed order that differs from the order they are set above. A lone "\r"
  // inside a value is copied unchanged, while each line ends with "\r\n".
  const std::string want_first =
      "Vigilantix V1.04\r\n"
      "kennung=\"vigilixcheckfile_v1\"\r\n"
      "gettickcount=4000000000\r\n"
      "zeit=05.03.2026 07:08:09\r\n"
      "standortname=Haus 7\r\n"
      "threadcount=3\r\n"
      "[start]\r\n"
      "name=Platte\r\n"
      "mail_server_num=0\r\n"
      "fehlertext_lang=Zeile 1\rZeile 2\r\n"
      "wiederguttext_lang=gl\r\n"
      "fehlertext_kurz=fk\r\n"
      "wiederguttext_kurz=gk\r\n"
      "wiederholungtext_kurz=wk\r\n"
      "wiederholungtext_lang=wl\r\n"
      "befehl=CheckDirectory\r\n"
      "param1=/srv\r\n"
      "param2=2\r\n"
      "param3=3\r\n"
      "param4=4\r\n"
      "fehlerruecktext=weg\r\n"
      "wert1=0\r\n"
      "pruefzeit=07:30:00\r\n"
      "ausfallzeit_bis_fehlerms=4294967294\r\n"
      "wiederholungszeit=-1\r\n"
      "email_send_an=an@x\r\n"
      "email_send_von=von@x\r\n"
      "lastinordnungtime=3000000000\r\n"
      "mail_sended_time=3500000000\r\n"
      "mail_sended=TRUE\r\n"
      "invertevent=TRUE\r\n"
      "lastausfallaktiv=1\r\n"
      "dayscheck=;05.03.2026;\r\n"
      "logfile=/var/log/p.log\r\n"
      "[ende]";
  // ASSERT stops here, because the substr arithmetic for the second block assumes the first block
  // had exactly the expected length.
  ASSERT_EQ(text.substr(0, want_first.size()), want_first);
  const std::string second = text.substr(want_first.size());
  EXPECT_EQ(second.substr(0, 22), "[start]\r\nname=Zweite\r\n");
  EXPECT_NE(second.find("\r\nmail_sended=FALSE\r\n"), std::string::npos);
  EXPECT_NE(second.find("\r\nlastausfallaktiv=-1\r\n"), std::string::npos);  // never ran
  // The last 16 characters show that the final event's empty logfile still gets its line and that
  // the text ends with "[ende]" and no line break.
  EXPECT_EQ(text.substr(text.size() - 16), "logfile=\r\n[ende]");
}

TEST_F(StatusContent, TextWithoutEventsIsTheHeaderAlone) {
  // With no events the text is the header alone, ending with the threadcount line and its line
  // break.
  const std::string text = BuildStatusText(source_, source_.clock);
  EXPECT_EQ(text,
            "Vigilantix V1.04\r\nkennung=\"vigilixcheckfile_v1\"\r\ngettickcount=0\r\n"
            "zeit=05.03.2026 07:08:09\r\nstandortname=Haus 7\r\nthreadcount=0\r\n");
}

TEST_F(StatusContent, PageShowsAlertsAndEntities) {
  const std::string head =
      "Vigilantix (V1.04)<br><br><table border=1 align=\"center\" width=\"640px\"><colgroup>"
      "<col width=\"80%\"><col width=\"10%\"><col width=\"10%\"></colgroup>"
      "<th> Sensor </th><th> gut </th><th> schlecht </th>\r\n";
  const std::string tail = "</table>\r\n<br>\r\n";
  // Without events the table has only its heading row.
  EXPECT_EQ(BuildStatusPage(source_), head + tail);

  // The literal is split because a hex escape swallows every following hex digit, and "\xFCcke"
  // would read the "c" as part of the escape.
  source_.Add(
      "Br\xFC"
      "cke");
  // An empty name is shown as "&nbsp;", and setting Mail_sended puts this event in alert, which
  // swaps the lamp colours in its row.
  source_.Add("").Mail_sended = true;
  auto cell = [](const char* colour, const char* alt) {
    return std::string("<td align=\"center\"><img src=\"/getledimage.bmp?") + colour + "\" alt=\"" +
           alt + "\"></td>";
  };
  // The Latin-1 byte 0xFC becomes "&uuml;". The first row is good (65356 under gut, 16777215 under
  // schlecht) and the second is in alert (16777215, then 255).
  EXPECT_EQ(BuildStatusPage(source_),
            head + "<tr>\r\n<td>Br&uuml;cke</td>" + cell("65356", "gr&uuml;n") +
                cell("16777215", "rot") + "</tr>\r\n" + "<tr>\r\n<td>&nbsp;</td>" +
                cell("16777215", "gr&uuml;n") + cell("255", "rot") + "</tr>\r\n" + tail);
}

// Workers change the run-time fields while the text is built; every value must come out
// whole. Run under ThreadSanitizer to see that no access races.
TEST_F(StatusContent, TextIsBuiltWhileWorkersWrite) {
  // Twenty events give the reader long texts, so the writer gets many chances to change a field in
  // the middle of a build.
  for (int i = 0; i < 20; ++i) source_.Add("E" + std::to_string(i));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Each pass flips every event between two complete sets of values, so a torn read would show
    // up as a value that belongs to neither set.
    for (uint32_t n = 0; !stop.load(); ++n) {
      for (auto& e : source_.events) {
        e->wert1.Set(n % 2 ? "aaaaaaaaaaaaaaaa" : "bbbb");
        e->LastInOrdnungTime = n % 2 ? 0xFFFFFFFFu : 0u;
        e->Mail_sended = n % 2;
        e->lastausfallaktiv = n % 2;
      }
      source_.threads = static_cast<int32_t>(n % 5);
    }
  });
  for (int round = 0; round < 200; ++round) {
    const std::string text = BuildStatusText(source_, source_.clock);
    for (std::string_view line : SplitLines(text)) {
      if (line.starts_with("wert1=")) {
        // An empty wert1 is also accepted, because the reader may reach an event before the writer
        // has set it for the first time.
        EXPECT_TRUE(line == "wert1=aaaaaaaaaaaaaaaa" || line == "wert1=bbbb" || line == "wert1=")
            << line;
      }
      // Only 0 and 4294967295 are legal here; a value mixing bytes of both would mean a torn
      // 32-bit read.
      if (line.starts_with("lastinordnungtime=")) {
        EXPECT_TRUE(line == "lastinordnungtime=4294967295" || line == "lastinordnungtime=0")
            << line;
      }
    }
    // The page is built too, only to give ThreadSanitizer its accesses; its content is not
    // checked.
    BuildStatusPage(source_);
  }
  stop = true;
  writer.join();
}

// --- Request handling ------------------------------------------------------------------

std::string Basic(const std::string& user_colon_password) {
  // Standard base64, used to build Authorization headers that the parser tests above are
  // independent of.
  static const char* const kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  const std::string& s = user_colon_password;
  // Each group of three input bytes becomes four output characters. A short last group is padded
  // with "=": "admin" has 5 bytes, so the second group has two and ends in one "=".
  for (size_t i = 0; i < s.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(s[i]) << 16;
    if (i + 1 < s.size()) v |= static_cast<uint8_t>(s[i + 1]) << 8;
    if (i + 2 < s.size()) v |= static_cast<uint8_t>(s[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < s.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < s.size() ? kAlphabet[v & 63] : '=';
  }
  return "Basic " + out;
}

// --- Metrics ------------------------------------------------------------------------------

TEST(Metrics, LeadingNumberOfASensorValue) {
  // A value counts only if it starts with a digit, or a minus followed by a digit. A leading
  // blank, a leading dot, "inf" and "n/a" give nothing. Reading stops at the first character that
  // cannot continue the number, so "1e5" yields 1 and "7." yields 7.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"2048.00 MB", 2048},
      {"85%", 85},
      {"100ms", 100},
      {"100 ms", 100},
      {"0", 0},
      {"-3 ms", -3},
      {"12.5", 12.5},
      {"7.", 7},
      {"7.x", 7},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"-", std::nullopt},
      {".5", std::nullopt},
      {"n/a", std::nullopt},
      {"1e5", 1},
      {"inf", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(LeadingNumber(text), want) << text;
}

// The whole text for two events with a name that needs every escape, one in alert and
// waiting since before the tick counter wrapped, one with a value that is no number.
TEST_F(StatusContent, MetricsText) {
  // The tick and the metrics are set before the events, so the expected output below can be
  // computed by hand.
  source_.clock.SetTick(5000);
  source_.threads = 3;
  // From the expected output: a last cycle of 1234 ms is printed as 1.234 seconds, 7 syslog
  // messages received and 5 stored.
  source_.metrics = {1234, 7, 5};
  TServiceEvent& a = source_.Add("Platte");
  a.Mail_sended = true;
  a.lastausfallaktiv = 1;
  // 4294962796 is 2^32 - 4500, so the elapsed time is computed modulo 2^32 as 5000 + 4500 = 9500
  // ms, printed as 9.5 seconds.
  a.LastInOrdnungTime = 4294962796u;  // 9500 ms before tick 5000, across the wrap
  a.wert1.Set("2048.00 MB");
  // A quote, a backslash, a newline and the Latin-1 byte 0xE4. The label escapes the first three
  // with a backslash and turns the byte into its two-byte UTF-8 form.
  TServiceEvent& b = source_.Add("Zw\"ei\\\n\xE4");
  b.lastausfallaktiv = 0;
  b.LastInOrdnungTime = 1;
  b.wert1.Set("n/a");
  const std::string labels_a = "{event=\"Platte\",position=\"1\"}";
  const std::string labels_b = "{event=\"Zw\\\"ei\\\\\\n\xC3\xA4\",position=\"2\"}";
  // Position labels count from 1 in list order. The second event gets no value sample because
  // "n/a" has no leading number, and an outage of 0 because lastausfallaktiv is 0.
  EXPECT_EQ(
      BuildMetrics(source_, source_.clock),
      "# HELP vigilantix_event_alert 1 while the event stands in alert (alert mail out, no "
      "recovery yet), else 0.\n"
      "# TYPE vigilantix_event_alert gauge\n"
      "vigilantix_event_alert" +
          labels_a +
          " 1\n"
          "vigilantix_event_alert" +
          labels_b +
          " 0\n"
          "# HELP vigilantix_event_outage_seconds Seconds since the last check without outage "
          "while the event's sensor reports one, else 0.\n"
          "# TYPE vigilantix_event_outage_seconds gauge\n"
          "vigilantix_event_outage_seconds" +
          labels_a +
          " 9.5\n"
          "vigilantix_event_outage_seconds" +
          labels_b +
          " 0\n"
          "# HELP vigilantix_event_value The number the sensor's last value begins with; no "
          "sample when it begins with none.\n"
          "# TYPE vigilantix_event_value gauge\n"
          "vigilantix_event_value" +
          labels_a +
          " 2048\n"
          "# HELP vigilantix_events Number of loaded events.\n"
          "# TYPE vigilantix_events gauge\n"
          "vigilantix_events 2\n"
          "# HELP vigilantix_cycle_duration_seconds Duration of the last check cycle; no sample "
          "before the first has ended.\n"
          "# TYPE vigilantix_cycle_duration_seconds gauge\n"
          "vigilantix_cycle_duration_seconds 1.234\n"
          "# HELP vigilantix_workers_running Check workers running now.\n"
          "# TYPE vigilantix_workers_running gauge\n"
          "vigilantix_workers_running 3\n"
          "# HELP vigilantix_syslog_received_total Syslog messages received since the service "
          "started.\n"
          "# TYPE vigilantix_syslog_received_total counter\n"
          "vigilantix_syslog_received_total 7\n"
          "# HELP vigilantix_syslog_stored_total Syslog messages written to their files since "
          "the service started.\n"
          "# TYPE vigilantix_syslog_stored_total counter\n"
          "vigilantix_syslog_stored_total 5\n");

  // Before the first cycle there is no duration sample; the family stays announced.
  source_.metrics = {};
  // After resetting the metrics there is no cycle duration, so its TYPE line is followed directly
  // by the next family's HELP line.
  const std::string fresh = BuildMetrics(source_, source_.clock);
  EXPECT_NE(fresh.find("# TYPE vigilantix_cycle_duration_seconds gauge\n# HELP"),
            std::string::npos);
}

class Handler : public StatusContent {
 protected:
  void SetUp() override {
    StatusContent::SetUp();
    // From the refusal test: only the first user may log in. The second is refused with an empty
    // first field, and the third is refused with no ";webserver;" in its last field.
    source_.users = {{"X", "admin", "Geheim", "Admin", ";pultaris;;webserver;"},
                     {"", "ruhend", "pw", "aus", ";webserver;"},
                     {"X", "client", "pw", "nur Client", ";pultaris;"}};
    source_.Add("Eins");
    // Requests are logged to a file in the temporary directory, so the logging tests can read back
    // exactly what was written.
    log_.Configure(dir_.File("main.log"), true, "");
  }
  StatusResponse Get(const std::string& path, const std::string& query = "",
                     const std::string& auth = Basic("admin:Geheim")) {
    // The request carries path, raw query, peer address and port, Authorization header and
    // Accept-Encoding header, in that order.
    return handler_.Handle({path, query, "10.0.0.9", 4711, auth, ""});
  }

  test::TempDir dir_;
  ServiceLog log_{source_.clock};
  StatusHandler handler_{source_, log_, source_.clock};
};

// A wrong password case, an inactive user, a user without web rights, a header without a password
// and malformed headers are all refused alike with a challenge. The user name itself is matched
// without regard to case.
TEST_F(Handler, RefusesWithoutAValidWebLogin) {
  for (const std::string& auth :
       {std::string(), Basic("admin:geheim"), Basic("ruhend:pw"), Basic("client:pw"),
        Basic("admin"), std::string("Bearer x"), std::string("Basic ****")}) {
    StatusResponse r = Get("/getstatus.html", "", auth);
    EXPECT_EQ(r.status, 401) << auth;
    EXPECT_TRUE(r.challenge);
    EXPECT_EQ(r.Body(), "Zugang verboten...");
  }
  EXPECT_EQ(Get("/getstatus.html", "", Basic("ADMIN:Geheim")).status, 200);
}

// Metrics use the same check as the status pages, and their path is matched exactly, so "/Metrics"
// falls through to not found.
TEST_F(Handler, MetricsBehindTheSameLogin) {
  for (const std::string& auth : {std::string(), Basic("ruhend:pw"), Basic("client:pw")}) {
    StatusResponse r = Get("/metrics", "", auth);
    EXPECT_EQ(r.status, 401) << auth;
    EXPECT_EQ(r.Body(), "Zugang verboten...");
  }
  StatusResponse r = Get("/metrics");
  EXPECT_EQ(r.status, 200);
  // The content type is the Prometheus text exposition format, with UTF-8 stated explicitly to
  // match the label encoding above.
  EXPECT_EQ(r.content_type, "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(r.Body(), BuildMetrics(source_, source_.clock));
  EXPECT_EQ(Get("/Metrics").Body(), "404 - Not Found");
  EXPECT_EQ(Get("/getstatus.html").content_type, "text/html");
}

TEST_F(Handler, AnswersEachPathAndNotFoundOtherwise) {
  EXPECT_EQ(Get("/getstatus.html").Body(), BuildStatusPage(source_));
  EXPECT_EQ(Get("/getautostatus.app").Body(), BuildStatusText(source_, source_.clock));
  EXPECT_EQ(Get("/getledimage.bmp", "255").Body(), LedBitmap(255));
  // A colour of -1 gives the same picture as 0xFFFFFF.
  EXPECT_EQ(Get("/getledimage.bmp", "-1").Body(), LedBitmap(0xFFFFFF));
  // Unknown paths and colours that are missing, not a plain decimal, followed by more query, or
  // out of range are all answered with status 200 and a "404 - Not Found" body, not with a 404
  // status.
  for (const auto& [path, query] :
       std::vector<std::pair<std::string, std::string>>{{"/GETSTATUS.HTML", ""},
                                                        {"/getstatus.html/", ""},
                                                        {"/", ""},
                                                        {"/getledimage.bmp", ""},
                                                        {"/getledimage.bmp", "rot"},
                                                        {"/getledimage.bmp", "255&1"},
                                                        {"/getledimage.bmp", "255&"},
                                                        {"/getledimage.bmp", "c=255"},
                                                        {"/getledimage.bmp", "99999999999"},
                                                        {"/getledimage.bmp", "2.5"}}) {
    StatusResponse r = Get(path, query);
    EXPECT_EQ(r.status, 200) << path << "?" << query;
    EXPECT_EQ(r.Body(), "404 - Not Found") << path << "?" << query;
  }
}

TEST_F(Handler, LogsEveryRequestWithoutLettingTheNetworkForgeLines) {
  // The path carries a CR LF followed by text shaped like a log line, and the request has no
  // login, so it is refused.
  Get("/x\r\n01.01.2026 00:00:00 : gef\xE4lscht", "", "");
  Get("/getstatus.html");
  const std::string log = dir_.Read("main.log");
  // Each of CR and LF becomes "?", which keeps the whole request on one log line; the Latin-1 byte
  // is logged as received.
  EXPECT_NE(log.find(" : HTTP auf URL \"/x??01.01.2026 00:00:00 : gef\xE4lscht\" von IP "
                     "\"10.0.0.9:4711\"\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" : HTTP auf URL \"/getstatus.html\" von IP \"10.0.0.9:4711\"\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("HTTP->Vor IsAnmeldungKorrekt User=\"admin\""), std::string::npos);
  EXPECT_NE(log.find("HTTP->Nach IsAnmeldungKorrekt"), std::string::npos);
  // A refusal logs the request and the login attempt, an answer also the passed check.
  EXPECT_EQ(SplitLines(log).size(), 5u);
}

TEST_F(Handler, LedColourIsPercentDecodedLikeThePath) {
  // The colour query is percent-decoded before parsing. A decoded "&" still makes it invalid, just
  // as a raw "&" does.
  EXPECT_EQ(Get("/getledimage.bmp", "%32%35%35").Body(), LedBitmap(255));
  EXPECT_EQ(Get("/getledimage.bmp", "%2D1").Body(), LedBitmap(0xFFFFFF));
  EXPECT_EQ(Get("/getledimage.bmp", "%32%35%35%26").Body(), "404 - Not Found");
}

TEST_F(Handler, RefusalsAreLoggedAFewASecondAndTheRestCounted) {
  // All 21 refusals below fall in the first second of the clock.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Get("/getstatus.html", "", "").status, 401);
  source_.clock.Advance(999);
  EXPECT_EQ(Get("/getstatus.html", "", "").status, 401);  // still the same second
  source_.clock.Advance(1);
  Get("/getautostatus.app");
  Get("/getautostatus.app");
  handler_.FlushRefusalCount();  // nothing left to report
  const std::string log = dir_.Read("main.log");
  const std::vector<std::string_view> lines = SplitLines(log);
  auto count = [&](std::string_view needle) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](std::string_view l) { return l.find(needle) != l.npos; });
  };
  // Of the 21 refusals in that second only 5 are logged; the other 16 are counted.
  EXPECT_EQ(count("HTTP auf URL \"/getstatus.html\""), 5);
  EXPECT_EQ(count("HTTP auf URL \"/getautostatus.app\""), 2);  // every answered request
  EXPECT_EQ(count(" abgewiesene Anfragen ohne Anmeldung nicht protokolliert"), 1);
  // The count is written once, when the first request of the next second arrives, so the flush
  // above finds nothing left.
  EXPECT_EQ(count(" : HTTP: 16 abgewiesene Anfragen ohne Anmeldung nicht protokolliert"), 1);

  // A flood that ends is still counted, at the latest when the server stops.
  for (int i = 0; i < 8; ++i) Get("/getstatus.html", "", "");
  handler_.FlushRefusalCount();
  EXPECT_NE(dir_.Read("main.log").find(" : HTTP: 3 abgewiesene"), std::string::npos);
}

TEST_F(Handler, SharedAnswersFollowEveryChangeOfState) {
  // A generation makes the handler share built answers between requests; each bump below marks a
  // change of state.
  source_.generation = 1;
  auto text_of = [&](const StatusResponse& r) { return r.gzip ? Gunzip(r.Body()) : r.Body(); };
  // Runs once plainly and once with gzip offered, so both the plain and the compressed shared
  // answers are checked.
  for (const std::string accept : {"", "gzip"}) {
    SCOPED_TRACE(accept);
    TServiceEvent& e = *source_.events.front();
    e.Mail_sended = false;
    e.wert1.Set("alt");
    // The event is reset and the generation bumped at the start of each pass, so the second pass
    // does not start from the first pass's alert state.
    ++*source_.generation;
    auto get = [&](const std::string& path) {
      return handler_.Handle({path, "", "10.0.0.9", 4711, Basic("admin:Geheim"), accept});
    };
    // The gzip flag follows the request's Accept-Encoding, and text_of inflates the body only when
    // it is set.
    EXPECT_EQ(get("/getstatus.html").gzip, !accept.empty());
    EXPECT_EQ(text_of(get("/getstatus.html")), BuildStatusPage(source_));
    EXPECT_EQ(text_of(get("/getautostatus.app")), BuildStatusText(source_, source_.clock));
    // An evaluation ends: the next answers show it, with the header of their own moment.
    e.Mail_sended = true;
    e.wert1.Set("neu");
    ++*source_.generation;
    // Clock and thread count change together with the generation; the checks below need the header
    // lines to be of this moment and not of the shared answer's.
    source_.clock.Advance(5000);
    source_.threads = 7;
    // The event is now in alert, so its "schlecht" lamp shows the second colour, 255.
    EXPECT_NE(text_of(get("/getstatus.html")).find("255\" alt=\"rot\""), std::string::npos);
    EXPECT_EQ(text_of(get("/getstatus.html")), BuildStatusPage(source_));
    const std::string text = text_of(get("/getautostatus.app"));
    EXPECT_EQ(text, BuildStatusText(source_, source_.clock));
    EXPECT_NE(text.find("\r\nwert1=neu\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nthreadcount=7\r\n"), std::string::npos);
  }
}

// --- The server on a loopback port -----------------------------------------------------

int FreePort() {
  // Asks the helper for a loopback port; the bound socket is closed on return, so the server can
  // bind the same port.
  test::LoopbackPort p = test::Bind(-1);
  return p.port;  // released when `p` goes; the server binds it right after
}

struct CurlAnswer {
  int code = 0;
  std::string headers;
  std::string body;
};

class Server : public Handler {
 protected:
  void SetUp() override {
    Handler::SetUp();
    port_ = FreePort();
    server_ = MakeStatusServer(source_, log_, source_.clock, static_cast<uint16_t>(port_));
    // A failed start ends the test here, before any request is sent.
    ASSERT_TRUE(server_->Start().ok());
  }
  void TearDown() override {
    server_->Stop();
    Handler::TearDown();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Runs curl with headers and body written to files and only the status code printed. A transfer
  // that never got an answer prints 000, which atoi reads as 0.
  CurlAnswer Curl(std::vector<std::string> args) {
    const std::string head = dir_.File("head.txt");
    const std::string body = dir_.File("body.bin");
    // Removes the previous call's files so a failed run cannot return stale headers or body.
    std::filesystem::remove(head);
    std::filesystem::remove(body);
    args.insert(args.begin(),
                {"-s", "--max-time", "10", "-D", head, "-o", body, "-w", "%{http_code}"});
    test::ProcessResult r = test::RunProcess("/usr/bin/curl", args);
    CurlAnswer a;
    a.code = std::atoi(r.out.c_str());
    if (std::filesystem::exists(head)) a.headers = dir_.Read("head.txt");
    if (std::filesystem::exists(body)) a.body = dir_.Read("body.bin");
    return a;
  }
  // Raw requests on one connection, each sent once the answer to the one before had time
  // to arrive, and whatever the server sends until it closes or falls silent.
  std::string Raw(const std::vector<std::string>& requests, int wait_ms = 1000) {
    SocketFd fd;
    EXPECT_TRUE(TcpConnect("127.0.0.1", port_, 2000, &fd).ok());
    // The platform's sockets are non-blocking; read with a time limit of our own.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    // The wait in milliseconds is split into seconds and microseconds; 1000 ms gives {1, 0}.
    timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string got;
    char buf[4096];
    for (const std::string& request : requests) {
      if (!SendAll(fd.get(), request, 5000).ok()) break;
      // Reads until the server closes (recv returns 0) or the time limit passes (recv fails), then
      // sends the next request.
      for (ssize_t n; (n = ::recv(fd.get(), buf, sizeof buf, 0)) > 0;) got.append(buf, n);
    }
    return got;
  }
  std::string Raw(const std::string& request) { return Raw(std::vector<std::string>{request}); }

  int port_ = 0;
  std::unique_ptr<ServiceListener> server_;
};

TEST_F(Server, AsksForALoginWithTheRealm) {
  // Without credentials curl sends no Authorization header, so the 401 headers and body can be
  // checked.
  CurlAnswer a = Curl({Url("/getstatus.html")});
  EXPECT_EQ(a.code, 401);
  EXPECT_NE(a.headers.find("WWW-Authenticate: Basic realm=\"Zugriffsschutz!\"\r\n"),
            std::string::npos)
      << a.headers;
  EXPECT_EQ(a.body, "Zugang verboten...");
  EXPECT_EQ(Curl({"-u", "admin:falsch", Url("/getstatus.html")}).code, 401);
}

TEST_F(Server, ServesEveryPathAsHtmlForAnyMethod) {
  const std::vector<std::string> login = {"-u", "admin:Geheim"};
  auto get = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), login.begin(), login.end());
    return Curl(extra);
  };
  CurlAnswer page = get({Url("/getstatus.html")});
  EXPECT_EQ(page.code, 200);
  EXPECT_NE(page.headers.find("Content-Type: text/html\r\n"), std::string::npos);
  EXPECT_EQ(page.body, BuildStatusPage(source_));
  EXPECT_EQ(get({Url("/getstatus%2Ehtml")}).body, page.body);  // decoded before comparing
  // -d makes curl send a POST with a body, and -I sends a HEAD, which must get the status but no
  // page.
  EXPECT_EQ(get({"-d", "a=b", Url("/getstatus.html")}).body, page.body);
  CurlAnswer head = get({"-I", Url("/getstatus.html")});
  EXPECT_EQ(head.code, 200);
  EXPECT_EQ(head.body.find("<table"), std::string::npos);

  CurlAnswer text = get({Url("/getautostatus.app")});
  EXPECT_EQ(text.code, 200);
  EXPECT_EQ(text.body.substr(0, 18), "Vigilantix V1.04\r\n");
  EXPECT_NE(text.body.find("[start]\r\nname=Eins\r\n"), std::string::npos);

  for (uint32_t colour : {65356u, 255u, 16777215u}) {
    CurlAnswer led = get({Url("/getledimage.bmp?" + std::to_string(colour))});
    EXPECT_EQ(led.code, 200);
    // The bitmap is also sent as text/html, like every other answer.
    EXPECT_NE(led.headers.find("Content-Type: text/html\r\n"), std::string::npos);
    ASSERT_EQ(led.body.size(), 574u);
    EXPECT_EQ(BitmapPixel(led.body, 6, 6), colour);
    EXPECT_EQ(BitmapPixel(led.body, 4, 0), 0x808080u);
    EXPECT_EQ(BitmapPixel(led.body, 4, 3), 0xF0FBFFu);
    EXPECT_EQ(BitmapPixel(led.body, 0, 0), 0xFFFFFFu);
  }
  for (const std::string path : {"/getledimage.bmp?x", "/getledimage.bmp?1&2", "/GetStatus.html",
                                 "/nix/../getstatus.html"}) {
    // --path-as-is keeps curl from removing the dot segments, so the server sees
    // "/nix/../getstatus.html" and does not resolve it.
    CurlAnswer a = get({"--path-as-is", Url(path)});
    EXPECT_EQ(a.code, 200) << path;
    EXPECT_EQ(a.body, "404 - Not Found") << path;
  }
}

TEST_F(Server, KeepsAConnectionInStepAfterARequestWithABody) {
  const std::string auth = "Authorization: " + Basic("admin:Geheim") + "\r\n";
  // The POST body of exactly 11 bytes must be read and dropped. Otherwise "hello=world" would be
  // taken as the start of the next request and the GET would not be answered.
  const std::string got = Raw(
      {"POST /getautostatus.app HTTP/1.1\r\nHost: x\r\n" + auth +
           "Content-Length: 11\r\n\r\nhello=world",
       "GET /getledimage.bmp?255 HTTP/1.1\r\nHost: x\r\n" + auth + "Connection: close\r\n\r\n"});
  EXPECT_EQ(got.find("HTTP/1.1 200 OK\r\n"), 0u) << got.substr(0, 200);
  // Searching from offset 10 skips the first status line and finds the second answer's.
  const size_t second = got.find("HTTP/1.1 200 OK\r\n", 10);
  ASSERT_NE(second, std::string::npos) << got;
  // The GET asked to close, so the bitmap is the last 574 bytes received.
  EXPECT_EQ(got.substr(got.size() - 574), LedBitmap(255));
}

TEST_F(Server, SurvivesBadAndSlowClients) {
  // Half-open and dribbling clients hold their connections while others are served.
  std::vector<SocketFd> idle(6);
  for (auto& fd : idle) {
    ASSERT_TRUE(TcpConnect("127.0.0.1", port_, 2000, &fd).ok());
    ASSERT_TRUE(SendAll(fd.get(), "GET /getstatus.html HTTP/1.1\r\nHost: x\r\n", 2000).ok());
  }
  EXPECT_EQ(Curl({"-u", "admin:Geheim", Url("/getstatus.html")}).code, 200);

  // Oversized request lines and headers are refused or the connection is dropped;
  // either way no answer is a page.
  for (const std::string& huge :
       {"GET /" + std::string(100000, 'a') + " HTTP/1.1\r\n\r\n",
        "GET /getstatus.html HTTP/1.1\r\nX-Big: " + std::string(100000, 'b') + "\r\n\r\n"}) {
    const std::string got = Raw(huge);
    EXPECT_TRUE(got.empty() || got.starts_with("HTTP/1.1 4")) << got.substr(0, 100);
  }
  // The length is given because the literal starts with a NUL byte, which would otherwise end the
  // string at once.
  Raw(std::string("\x00\x01\xFF garbage\r\n\r\n", 15));
  // A content length far beyond any real body; the server must not wait for or allocate it in a
  // way that stops later requests.
  Raw("GET /getstatus.html HTTP/1.1\r\nHost: x\r\nContent-Length: 9999999999\r\n\r\n");
  EXPECT_EQ(Curl({"-u", "admin:Geheim", Url("/getstatus.html")}).code, 200);
  // Many refused requests in a row leave the server serving.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Curl({Url("/getstatus.html")}).code, 401);
  EXPECT_EQ(Curl({"-u", "admin:Geheim", Url("/getautostatus.app")}).code, 200);
}

TEST_F(Server, ReportsAPortInUse) {
  // A second server on the port already held by the fixture's server.
  std::unique_ptr<ServiceListener> second =
      MakeStatusServer(source_, log_, source_.clock, static_cast<uint16_t>(port_));
  Status s = second->Start();
  EXPECT_FALSE(s.ok());
  // The failed start must carry a reason, and Stop must be callable on a listener that never
  // started.
  EXPECT_FALSE(s.message().empty());
  second->Stop();
  // The failed second start leaves the first server working.
  EXPECT_EQ(Curl({"-u", "admin:Geheim", Url("/getstatus.html")}).code, 200);
}

}  // namespace
}  // namespace vx

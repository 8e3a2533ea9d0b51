/*
 * Checks the relay protocol end to end. Commands are serialized into records, and records are
 * packed into a batch: a lead "A" and then length-prefixed chunks. The batch is scrambled into a
 * hex line that carries a checksum and a random first character. SendBefehl writes that line with
 * CR LF to a loopback FakePeer, reads one answer line, unscrambles and parses it, and writes
 * results or error codes back into the commands. Pinned lines hold the shared wire constants in
 * place. The exchange tests drive each failure path through a peer behaviour.
 */
#include "shared/usbio.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "shared/usbio_wire.h"
#include "support/smtp_peer.h"

namespace vx {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// AppendUsbIoInt32 writes four bytes with the low byte first. That is why Text("ab") starts with
// 02 00 00 00.
std::string Int32Bytes(int32_t v) {
  std::string s;
  AppendUsbIoInt32(s, v);
  return s;
}

// Wraps text as a four-byte length followed by its bytes, the form every record field and batch
// chunk takes.
std::string Text(std::string_view t) {
  std::string s;
  AppendUsbIoText(s, t);
  return s;
}

// The password holds a byte above 0x7F, so the CP1252 path is exercised in every record built from
// it.
TUSBIOBefehl Board(std::string card, std::string befehl) {
  TUSBIOBefehl b;
  b.Kennwort = "geh\xE4im";
  b.Protokoll = "VM110";
  b.CardAdr = std::move(card);
  b.Befehl = std::move(befehl);
  return b;
}

// The envelope written out independently of the codec: XOR with both keys, four hex digits.
std::string Envelope(std::u16string units) {
  // Each UTF-16 unit is XORed with both keys, cycling through each, and printed as four upper-case
  // hex digits. This lets tests build lines with a wrong checksum or layout that ScrambleWire
  // would never produce.
  const std::string length_key = UsbIoLengthKey(units.size());
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i] ^ static_cast<char16_t>(kUsbIoWireKey[i % kUsbIoWireKey.size()]) ^
                       static_cast<char16_t>(length_key[i % length_key.size()]);
    char buf[5];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(u));
    out += buf;
  }
  return out;
}

// Widens byte by byte. That is correct only for ASCII, which is all the tests pass.
std::u16string Ascii16(std::string_view s) {
  return std::u16string(s.begin(), s.end());
}

// --- Pinned values ----------------------------------------------------------------------------

// Lines made once with the wire constants every relay service shares; a change of the key,
// the start value, a divisor or the layout fails here.
TEST(UsbIo, ReadsLinesMadeWithTheSharedConstants) {
  TUSBIOBefehl request = Board("1", "GetAllInputs");
  EXPECT_EQ(UnscrambleWire(
                "006B005F00650040007E00390073007D0049003E007DB403004900490040000D000800420061005D"
                "0079002D006C002100AA001600690049000F00010076001400460032007F0056005500720048000F"
                "007300480078000D0047004A00620009000900600066000C000A0022000C0036007B004B004F007A"
                "000B004D0007000000740043000E000C004E"),
            SerializeUsbIoBatch({request}));

  TUSBIOBefehl answer;
  answer.Protokoll = "VM110";
  answer.CardAdr = "1";
  answer.Befehl = "GetAllInputs";
  answer.ResultCode = 0;
  // The answer data is five length-prefixed texts, the same packing the records use for their
  // fields.
  answer.Data = Text("5") + Text("120") + Text("37") + Text("9") + Text("0");
  EXPECT_EQ(UnscrambleWire(
                "006B005C006400430076003B007D007F004F0037007D006B0049003F0040000C000B004400640054"
                "0079004F0008004A004C002C004300740036003000740040000C00090075006B005D0071004A004F"
                "002F003A003B006100200046006E00050035007A007A005B006E00550071004B00080048004E004C"
                "00070044000F000000440070003E0008004E006600550042007D000B0048004D007000350045000F"
                "000000770072000D000300460066005500710048000A"),
            SerializeUsbIoBatch({answer}));

  TUSBIOBefehl failed;
  failed.Protokoll = "VM110";
  failed.CardAdr = "2";
  failed.Befehl = "GetAllInputs";
  failed.ResultCode = -3;
  // The result text ends in bytes 0x80 and 0xFC, which must go through the CP1252 mapping on the
  // wire.
  failed.ResultCodeText = "Karte VM110.2 nicht verbunden \x80\xFC";
  EXPECT_EQ(UnscrambleWire(
                "006B005B006400410076003E007F007A004A003E007D00B20049003F0040000F000B004300640056"
                "0079004B00080049004C002B004300760036003400740043000C000E00760069005D0075004A004C"
                "002F003D003B006300200042006E00060035007D007A0045006E0051007100B400F700B000B1005B"
                "00040040000F004800140037007A006D006E003400180043007B003D0066007D00500066002D006F"
                "00680004006200790066003000040023001F002B006F0027006420D000F0"),
            SerializeUsbIoBatch({failed}));

  // An empty payload still carries its random first character.
  EXPECT_EQ(UnscrambleWire("0068005B00660041007D003B007800780043003F007C7DA4"), "");
  // The wide-unit form also yields nothing for an empty payload.
  EXPECT_FALSE(UnscrambleWireUnits("0068005B00660041007D003B007800780043003F007C7DA4").size());
}

TEST(UsbIo, LengthKeyRoundsHalvesToEven) {
  struct Case {
    size_t units;
    const char* key;
  };
  // Divisor 8 makes the halves: 4/8, 12/8, 20/8 and 28/8.
  const Case cases[] = {
      {0, "0000"},   {4, "1140"},   {10, "13101"},  {12, "24122"},
      {20, "37202"}, {28, "49284"}, {61, "920618"}, {1000, "1433331000125"},
  };
  // The keys are pinned values. Zero units gives "0000".
  for (const Case& c : cases) EXPECT_EQ(UsbIoLengthKey(c.units), c.key) << c.units;
}

TEST(UsbIo, ChecksumIsAWrappingSignedSum) {
  // Worked sums: the empty text gives the start value −833439654, and "A;" adds 65 + 59 = 124.
  // 32767 × 65535 plus the start is 1313945691. 70000 units give 3754010346, which wraps by 2³² to
  // −540956950.
  EXPECT_EQ(UsbIoChecksum(u""), -833439654);
  EXPECT_EQ(UsbIoChecksum(u"A;"), -833439530);
  EXPECT_EQ(UsbIoChecksum(std::u16string(32767, u'\xFFFF')), 1313945691);
  EXPECT_EQ(UsbIoChecksum(std::u16string(70000, u'\xFFFF')), -540956950);  // wrapped
}

// --- Records and batches ----------------------------------------------------------------------

TEST(UsbIo, RecordLayoutAndRoundTrip) {
  TUSBIOBefehl b = Board("3", "GetRegiDeviceValue");
  b.Data = Text("VM110.3") + Text("A1O");
  b.ResultCode = -123456789;
  b.ResultCodeText = std::string("\0\xFF\x80", 3);
  // The layout is five length-prefixed fields, then ResultCode as four low-byte-first bytes
  // (−123456789 is 0xF8A432EB, so EB 32 A4 F8), then the result text. The result text holds NUL
  // and high bytes to show it is binary-safe.
  const std::string bytes = SerializeUsbIoBefehl(b);
  EXPECT_EQ(bytes, Text(b.Kennwort) + Text("VM110") + Text("3") + Text("GetRegiDeviceValue") +
                       Text(b.Data) + std::string("\xEB\x32\xA4\xF8", 4) + Text(b.ResultCodeText));
  EXPECT_EQ(Text("ab"), std::string("\x02\x00\x00\x00"
                                    "ab",
                                    6));
  EXPECT_EQ(ParseUsbIoBefehl(bytes), b);

  // A batch is "A" followed by each record wrapped once more as a text. A default-built record
  // must survive too.
  TUSBIOBefehlListe liste = {b, Board("0", "GetAllInputs"), TUSBIOBefehl{}};
  const std::string batch = SerializeUsbIoBatch(liste);
  EXPECT_EQ(batch, "A" + Text(bytes) + Text(SerializeUsbIoBefehl(liste[1])) +
                       Text(SerializeUsbIoBefehl(liste[2])));
  EXPECT_EQ(ParseUsbIoBatch(batch), liste);
  // "A" alone is a valid batch with no records, which is not the same as a failed parse.
  EXPECT_EQ(ParseUsbIoBatch("A"), TUSBIOBefehlListe{});
}

TEST(UsbIo, LengthLimits) {
  // A length equal to kUsbIoMaxLength is still accepted, and pos moves past the whole text.
  const std::string at_limit = Int32Bytes(kUsbIoMaxLength) + std::string(kUsbIoMaxLength, 'x');
  size_t pos = 0;
  ASSERT_TRUE(ReadUsbIoText(at_limit, pos).has_value());
  EXPECT_EQ(pos, at_limit.size());

  // Rejected inputs are: nothing, a length field under four bytes, negative lengths, a length
  // above the limit, and a length longer than the bytes that follow.
  const std::string cases[] = {
      "",
      std::string("\x01\x00\x00", 3),
      Int32Bytes(-1),
      Int32Bytes(kUsbIoMaxLength + 1) + std::string(kUsbIoMaxLength + 1, 'x'),
      Int32Bytes(5) + "abcd",
      Int32Bytes(INT32_MIN),
  };
  for (const std::string& c : cases) {
    pos = 0;
    EXPECT_FALSE(ReadUsbIoText(c, pos).has_value()) << c.size();
    // A failed read leaves pos where it was, so the caller can report the error at the original
    // offset.
    EXPECT_EQ(pos, 0u);
  }
}

TEST(UsbIo, MalformedBatchesAreRejected) {
  const std::string record = SerializeUsbIoBefehl(Board("0", "GetAllInputs"));
  const std::string good = "A" + Text(record);
  ASSERT_TRUE(ParseUsbIoBatch(good).has_value());
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The whole input must be consumed exactly. That covers trailing bytes, a record left over
  // inside its chunk, and an empty chunk, which is too short to hold a record.
  const Case cases[] = {
      {"empty", ""},
      {"wrong lead", "B" + Text(record)},
      {"lead in lower case", "a" + Text(record)},
      {"chunk shorter than its length", good.substr(0, good.size() - 1)},
      {"fewer than 4 bytes of chunk length", good + std::string("\x00\x00", 2)},
      {"negative chunk length", "A" + Int32Bytes(-4) + record},
      {"chunk length above the limit", "A" + Int32Bytes(kUsbIoMaxLength + 1) + record},
      {"record with a byte left over", "A" + Text(record + "x")},
      {"record cut short", "A" + Text(record.substr(0, record.size() - 1))},
      {"record without its result text", "A" + Text(record.substr(0, record.size() - 4))},
      {"record without its code", "A" + Text(Text("k") + Text("p") + Text("c") + Text("b") +
                                             Text("d") + std::string("\0\0", 2))},
      {"field length negative", "A" + Text(Int32Bytes(-1) + record.substr(4))},
      {"field length past the chunk", "A" + Text(Int32Bytes(100000) + record.substr(4))},
      {"empty chunk", "A" + Text("")},
      {"good record then garbage", good + "xyz"},
  };
  for (const Case& c : cases) EXPECT_FALSE(ParseUsbIoBatch(c.bytes).has_value()) << c.what;
}

// --- The scrambled line -----------------------------------------------------------------------

TEST(UsbIo, ScrambleRoundTripsEveryLengthAndByte) {
  for (WireSide side : {WireSide::kService, WireSide::kClient}) {
    std::string text;
    for (int n = 0; n <= 300; ++n) {
      const std::string line = ScrambleWire(text, side);
      ASSERT_EQ(line.find_first_not_of("0123456789ABCDEF"), std::string::npos);
      // Each UTF-16 unit takes four hex digits, so every valid line length is a multiple of 4.
      ASSERT_EQ(line.size() % 4, 0u);
      ASSERT_EQ(UnscrambleWire(line), text) << "length " << n;
      text += static_cast<char>((n * 37 + 11) & 0xFF);
    }
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(UnscrambleWire(ScrambleWire(all, side)), all);
  }
  // Wide text that CP1252 cannot show survives on the code-unit level.
  const std::u16string wide = u"\x20AC\xD83D\xDE00\xFFFF\x0001";
  EXPECT_EQ(UnscrambleWireUnits(ScrambleWireUnits(wide, WireSide::kClient)), wide);
  // The narrow form maps the euro sign to CP1252 byte 0x80 and keeps 0xFC.
  EXPECT_EQ(UnscrambleWire(ScrambleWireUnits(u"\x20AC\x00FC", WireSide::kClient)), "\x80\xFC");
}

TEST(UsbIo, RandomFirstCharacterPerSide) {
  // The first character sits right after "checksum;"; unscramble the envelope by hand.
  auto first_unit = [](const std::string& line) {
    std::u16string units;
    for (size_t i = 0; i < line.size(); i += 4) {
      units += static_cast<char16_t>(std::stoul(line.substr(i, 4), nullptr, 16));
    }
    const std::string key = UsbIoLengthKey(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
      units[i] ^= static_cast<char16_t>(kUsbIoWireKey[i % kUsbIoWireKey.size()]) ^
                  static_cast<char16_t>(key[i % key.size()]);
    }
    return units[units.find(u';') + 1];
  };
  bool client_above_byte = false;
  std::vector<char16_t> service_units;
  for (int i = 0; i < 64; ++i) {
    const char16_t c = first_unit(ScrambleWire("x", WireSide::kClient));
    // On the client side the first character is drawn up to 65024, so it can be wider than a byte.
    EXPECT_LE(c, 65024);
    client_above_byte = client_above_byte || c > 0xFF;
    service_units.push_back(first_unit(ScrambleWire("x", WireSide::kService)));
  }
  EXPECT_TRUE(client_above_byte);  // 64 draws all below 256: about (256/65025)^64
  for (char16_t c : service_units) {
    // A byte value widened through CP1252, so it narrows back to the same byte.
    const std::u16string unit(1, c);
    // Each service-side first character must survive a CP1252 round trip unchanged.
    EXPECT_EQ(Cp1252ToUtf16(Utf16ToCp1252(unit)), unit) << static_cast<int>(c);
  }
  // The service draws must not all be equal.
  EXPECT_NE(service_units, std::vector<char16_t>(64, service_units[0]));
}

TEST(UsbIo, UnscrambleRejectsWhatIsNotALine) {
  const std::string line = ScrambleWire("GetAllInputs", WireSide::kService);
  ASSERT_EQ(UnscrambleWire(line), "GetAllInputs");
  std::string lower = line;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Lower-case hex digits are accepted on reading.
  EXPECT_EQ(UnscrambleWire(lower), "GetAllInputs");

  // Checksum of "Rx" is start + 'R' + 'x'.
  const std::string sum = std::to_string(UsbIoChecksum(u"Rx"));
  // The hand-built line passes the check, and the "R" in front of the payload is dropped as the
  // random first character.
  EXPECT_EQ(UnscrambleWire(Envelope(Ascii16(sum + ";Rx"))), "x");
  struct Case {
    const char* what;
    std::string line;
  };
  // Each of these lines must read as "". They include a sign before the checksum, a checksum one
  // off, a line with no payload after the ';', and line-end characters inside the hex.
  const Case cases[] = {
      {"empty", ""},
      {"length not a multiple of 4", line.substr(0, line.size() - 1)},
      {"length not a multiple of 4 (2)", line + "00"},
      {"not a hex digit", line.substr(0, 8) + "00G0" + line.substr(12)},
      {"blank inside", line.substr(0, 8) + " 000" + line.substr(12)},
      {"no semicolon", Envelope(Ascii16(sum + "Rx"))},
      {"checksum with a plus sign", Envelope(Ascii16("+" + sum + ";Rx"))},
      {"checksum off by one", Envelope(Ascii16(std::to_string(UsbIoChecksum(u"Rx") + 1) + ";Rx"))},
      {"nothing after the semicolon", Envelope(Ascii16(std::to_string(UsbIoChecksum(u"")) + ";"))},
      {"line end inside", line.substr(0, line.size() - 4) + "\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnscrambleWire(c.line), "") << c.what;

  // Any single changed digit must break either the hex, the XOR-derived checksum or the layout.
  const std::string digits = "0123456789ABCDEF";
  for (size_t i = 0; i < line.size(); ++i) {
    for (char d : digits) {
      if (d == line[i]) continue;
      std::string t = line;
      t[i] = d;
      ASSERT_EQ(UnscrambleWire(t), "") << "position " << i << " digit " << d;
    }
  }
}

// --- One exchange -----------------------------------------------------------------------------

// A loopback peer that runs `behaviour` for every connection until it is destroyed.
class FakePeer {
 public:
  using Behaviour = std::function<void(int fd, const std::atomic<bool>& stop)>;

  // The peer binds to port 0 on loopback so the kernel picks a free port, then reads it back with
  // getsockname. The receive buffer is set before listen, so accepted sockets start with it. Setup
  // failures throw, and the listening socket is closed first when bind, listen or getsockname
  // fails.
  explicit FakePeer(Behaviour behaviour, int receive_buffer = 0) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket");
    if (receive_buffer > 0) {
      ::setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 8) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ::close(listen_fd_);
      throw std::runtime_error("listen");
    }
    port_ = ntohs(addr.sin_port);
    // Connections are served one at a time. Polling with a 20 ms timeout lets the loop notice
    // stop_ soon after the destructor sets it.
    thread_ = std::thread([this, behaviour = std::move(behaviour)] {
      while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        behaviour(fd, stop_);
        ::close(fd);
      }
    });
  }
  // join waits for the current behaviour to return, so any behaviour that blocks must watch the
  // stop flag or the destructor hangs.
  ~FakePeer() {
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
  }
  int port() const { return port_; }

 private:
  // The listening socket, the thread and stop_ are shared with the accept thread. port_ is set
  // before the thread starts.
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The request up to CR LF; `ended` tells whether the CR LF came.
std::string ReadRequest(int fd, bool* ended = nullptr) {
  std::string got;
  char buf[65536];
  for (;;) {
    if (const size_t end = got.find("\r\n"); end != std::string::npos) {
      if (ended) *ended = true;
      return got.substr(0, end);
    }
    pollfd p{fd, POLLIN, 0};
    // Each wait for more bytes is limited to 5 s. On timeout or close it returns whatever arrived,
    // with ended set to false.
    if (::poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  if (ended) *ended = false;
  return got;
}

void SendText(int fd, std::string_view s) {
  while (!s.empty()) {
    // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE. Any send error simply ends
    // the write.
    const ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

void WaitForStop(const std::atomic<bool>& stop) {
  while (!stop) std::this_thread::sleep_for(milliseconds(10));
}

// Answers every request with `answer` as given.
FakePeer::Behaviour Answer(std::string answer) {
  // The request is read before the answer is sent, so the sender's write completes before the
  // answer arrives.
  return [answer](int fd, const std::atomic<bool>&) {
    ReadRequest(fd);
    SendText(fd, answer);
  };
}

std::string ServiceLine(const TUSBIOBefehlListe& liste) {
  return ScrambleWire(SerializeUsbIoBatch(liste), WireSide::kService);
}

// kLimitMs is the time limit SendBefehl gets in most tests. Timing checks add margins to it.
constexpr int kLimitMs = 400;

TEST(UsbIo, ExchangeSendsOneLineAndTakesTheAnswer) {
  // The peer thread writes seen and ended while the test thread later reads them, so both sides
  // lock mu.
  std::mutex mu;
  std::string seen;
  bool ended = false;
  FakePeer peer([&](int fd, const std::atomic<bool>&) {
    std::lock_guard<std::mutex> lock(mu);
    seen = ReadRequest(fd, &ended);
    std::optional<TUSBIOBefehlListe> req = ParseUsbIoBatch(UnscrambleWire(seen));
    if (!req) return;
    for (size_t i = 0; i < req->size(); ++i) {
      (*req)[i].ResultCode = static_cast<int32_t>(i);
      (*req)[i].Data = "antwort " + std::to_string(i);
    }
    // Anything after the first CR is not part of the answer.
    SendText(fd, ServiceLine(*req) + "\rXYZ\r\n");
  });
  TUSBIOBefehlListe liste = {Board("0", "GetAllInputs"), Board("1", "ClearCounterInput2")};
  const TUSBIOBefehlListe sent = liste;
  // fehler is preset so the test sees that a successful exchange clears it.
  std::string fehler = "vorher";
  SendBefehl(liste, "127.0.0.1", peer.port(), fehler, kLimitMs, WireSide::kClient);
  EXPECT_EQ(fehler, "");
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[1].ResultCode, 1);
  EXPECT_EQ(liste[1].Befehl, "ClearCounterInput2");
  EXPECT_EQ(liste[1].Data, "antwort 1");
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_TRUE(ended);
    // The peer received exactly one scrambled batch, ended by CR LF, holding the commands as they
    // were before the answer overwrote them.
    EXPECT_EQ(UnscrambleWire(seen), SerializeUsbIoBatch(sent));
  }

  TUSBIOBefehl one = Board("2", "GetAllInputs");
  // The single-command form goes through the same exchange, and "localhost" has to resolve.
  SendBefehl(one, "localhost", peer.port(), fehler, kLimitMs, WireSide::kClient);
  EXPECT_EQ(fehler, "");
  EXPECT_EQ(one.ResultCode, 0);
  EXPECT_EQ(one.Data, "antwort 0");
}

TEST(UsbIo, MalformedAnswers) {
  const std::string good = ServiceLine({Board("0", "GetAllInputs")});
  std::string flipped = good;
  // Changes one hex digit of a valid line, so it fails the check.
  flipped[10] = flipped[10] == '0' ? '1' : '0';
  const std::string two = ServiceLine({Board("0", "GetAllInputs"), Board("0", "GetAllInputs")});
  struct Case {
    const char* what;
    std::string answer;
    size_t list_size;  // what the list form keeps
    int32_t code;      // of the single command
    const char* fehler;
  };
  // A single command always ends with kUsbIoAnswerCount. The list form keeps the answer's records
  // (2 or 0) whenever the batch parses. fehler stays empty when only the record count is wrong and
  // reads "Fehler in Antwort" when the line or batch cannot be read.
  const Case cases[] = {
      {"one changed digit", flipped + "\r\n", 0, kUsbIoAnswerCount, "Fehler in Antwort"},
      {"length not a multiple of 4", good.substr(1) + "\r\n", 0, kUsbIoAnswerCount,
       "Fehler in Antwort"},
      {"empty line", "\r\n", 0, kUsbIoAnswerCount, "Fehler in Antwort"},
      {"not a batch", ScrambleWire("B", WireSide::kService) + "\r\n", 0, kUsbIoAnswerCount,
       "Fehler in Antwort"},
      {"chunk of a bad length",
       ScrambleWire("A" + Int32Bytes(kUsbIoMaxLength + 1), WireSide::kService) + "\r\n", 0,
       kUsbIoAnswerCount, "Fehler in Antwort"},
      {"two records to one command", two + "\r\n", 2, kUsbIoAnswerCount, ""},
      {"no record", ServiceLine({}) + "\r\n", 0, kUsbIoAnswerCount, ""},
      {"plain text", "hallo\r\n", 0, kUsbIoAnswerCount, "Fehler in Antwort"},
  };
  for (const Case& c : cases) {
    FakePeer peer(Answer(c.answer));
    TUSBIOBefehl one = Board("0", "GetAllInputs");
    std::string fehler;
    SendBefehl(one, "127.0.0.1", peer.port(), fehler, kLimitMs, WireSide::kClient);
    EXPECT_EQ(one.ResultCode, c.code) << c.what;
    // The single form sets the same result text in every one of these cases.
    EXPECT_EQ(one.ResultCodeText, "Fehler in SendBefehl") << c.what;
    EXPECT_EQ(fehler, c.fehler) << c.what;

    TUSBIOBefehlListe liste = {Board("0", "GetAllInputs")};
    SendBefehl(liste, "127.0.0.1", peer.port(), fehler, kLimitMs, WireSide::kClient);
    EXPECT_EQ(liste.size(), c.list_size) << c.what;
    EXPECT_EQ(fehler, c.fehler) << c.what;
  }
}

TEST(UsbIo, TransportFailures) {
  struct Case {
    const char* what;
    FakePeer::Behaviour behaviour;
    std::string reason;  // part of the platform's text inside the brackets; empty: any
    int limit_ms;
  };
  // Each peer fails the receive in a different way. One waits, one ends its line with LF instead
  // of CR, one closes before reading, and one streams 9 MiB without a line end.
  const Case cases[] = {
      {"never answers",
       [](int fd, const std::atomic<bool>& stop) {
         ReadRequest(fd);
         WaitForStop(stop);
       },
       "timed out", kLimitMs},
      {"answers without CR, then closes",
       [](int fd, const std::atomic<bool>&) {
         ReadRequest(fd);
         SendText(fd, ServiceLine({Board("0", "GetAllInputs")}) + "\n");
       },
       "closed", kLimitMs},
      // Whether the close overtakes the request decides between an orderly close and a reset.
      {"closes at once", [](int, const std::atomic<bool>&) {}, "", kLimitMs},
      {"streams without end",
       [](int fd, const std::atomic<bool>&) {
         ReadRequest(fd);
         SendText(fd, std::string(9u * 1024u * 1024u, '0'));
       },
       "8388608", 20000},
  };
  for (const Case& c : cases) {
    FakePeer peer(c.behaviour);
    TUSBIOBefehlListe liste = {Board("0", "GetAllInputs"), Board("1", "GetAllInputs")};
    std::string fehler;
    const auto start = SteadyClock::now();
    SendBefehl(liste, "127.0.0.1", peer.port(), fehler, c.limit_ms, WireSide::kClient);
    const auto took = SteadyClock::now() - start;
    // Even a failing exchange must return within the limit plus 1.5 s.
    EXPECT_LT(took, milliseconds(c.limit_ms + 1500)) << c.what;
    EXPECT_TRUE(fehler.starts_with("Fehler beim Empfang der Daten [")) << fehler;
    EXPECT_TRUE(fehler.ends_with("]")) << fehler;
    // The platform's reason sits inside the brackets. An empty expected reason only demands that
    // some text is there.
    EXPECT_NE(fehler.find(c.reason), std::string::npos) << c.what << ": " << fehler;
    EXPECT_GT(fehler.size(), std::string("Fehler beim Empfang der Daten []").size());
    // On a receive failure every record keeps its fields and gets kUsbIoReceiveFailed.
    ASSERT_EQ(liste.size(), 2u) << c.what;
    for (const TUSBIOBefehl& b : liste) {
      EXPECT_EQ(b.ResultCode, kUsbIoReceiveFailed) << c.what;
      EXPECT_EQ(b.ResultCodeText, "Fehler beim Empfang der Daten") << c.what;
    }
    EXPECT_EQ(liste[1].CardAdr, "1") << "the records stay as they were sent";
  }

  // The single form copies the local code back.
  FakePeer silent([](int fd, const std::atomic<bool>& stop) {
    ReadRequest(fd);
    WaitForStop(stop);
  });
  TUSBIOBefehl one = Board("0", "GetAllInputs");
  std::string fehler;
  const auto start = SteadyClock::now();
  SendBefehl(one, "127.0.0.1", silent.port(), fehler, kLimitMs, WireSide::kClient);
  // The single form also waits the full limit before it gives up.
  EXPECT_GE(SteadyClock::now() - start, milliseconds(kLimitMs));
  EXPECT_EQ(one.ResultCode, kUsbIoReceiveFailed);
}

TEST(UsbIo, ConnectFailures) {
  struct Case {
    std::string host;
    int port;
    std::string reason;
  };
  // A free port is refused. Ports outside 0..65535 are named in the error. An empty host fails in
  // the resolver, with text that varies by platform.
  const Case cases[] = {
      {"127.0.0.1", test::FreeTcpPort(), "refused"},
      {"127.0.0.1", 65536, "65536"},
      {"127.0.0.1", -1, "-1"},
      {"", 1112, ""},  // the resolver's own text
  };
  for (const Case& c : cases) {
    TUSBIOBefehlListe liste = {Board("0", "GetAllInputs")};
    std::string fehler;
    SendBefehl(liste, c.host, c.port, fehler, kLimitMs, WireSide::kClient);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0].ResultCode, kUsbIoConnectFailed) << c.port;
    EXPECT_EQ(liste[0].ResultCodeText, "Fehler beim SendeConect") << c.port;
    ASSERT_TRUE(fehler.starts_with("Fehler beim SendeConnect [")) << fehler;
    ASSERT_TRUE(fehler.ends_with("]")) << fehler;
    EXPECT_NE(fehler.find(c.reason), std::string::npos) << fehler;
    EXPECT_GT(fehler.size(), std::string("Fehler beim SendeConnect []").size());
  }
}

TEST(UsbIo, SendFailsWhenThePeerStopsReading) {
  // A tiny receive window and a request far beyond every socket buffer.
  FakePeer peer([](int, const std::atomic<bool>& stop) { WaitForStop(stop); }, 4096);
  TUSBIOBefehlListe liste;
  for (int i = 0; i < 4; ++i) {
    TUSBIOBefehl b = Board("0", "GetAllInputs");
    // Four records of a million bytes each are far more than the socket buffers can hold, so the
    // send must block until its limit runs out.
    b.Data = std::string(1000000, 'x');
    liste.push_back(b);
  }
  std::string fehler;
  const auto start = SteadyClock::now();
  SendBefehl(liste, "127.0.0.1", peer.port(), fehler, kLimitMs, WireSide::kClient);
  // Generous: copying megabytes under the sanitizers on a busy machine takes seconds, and
  // what matters is that a stalled peer cannot hold the send without end.
  EXPECT_LT(SteadyClock::now() - start, milliseconds(kLimitMs + 8000));
  EXPECT_TRUE(fehler.starts_with("Fehler beim Senden der Daten [")) << fehler;
  EXPECT_NE(fehler.find("timed out"), std::string::npos) << fehler;
  ASSERT_EQ(liste.size(), 4u);
  // A send failure marks every record with kUsbIoSendFailed and keeps the list size.
  for (const TUSBIOBefehl& b : liste) {
    EXPECT_EQ(b.ResultCode, kUsbIoSendFailed);
    EXPECT_EQ(b.ResultCodeText, "Fehler beim Senden der Daten");
  }
}

}  // namespace
}  // namespace vx

// The chip-check desk and the timing desk end to end: the real program,
// driven through its API, with readers on pseudo-terminals and timing
// devices on loopback; what the peers receive and what the event file holds
// are checked directly.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <set>
#include <thread>

#include "support/event_file_rows.h"
#include "support/peers.h"
#include "support/station.h"
#include "support/test_printer.h"

namespace tf::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// The set drops order and duplicates, so callers check the number of rows separately where a
// double would matter. Each record must hold a string under ChipCode: reading a missing key of a
// const json object is not allowed.
std::set<std::string> chipCodes(const json& records) {
  std::set<std::string> out;
  for (const auto& r : records) out.insert(r["ChipCode"].get<std::string>());
  return out;
}

// GoogleTest builds a new fixture for each test, so each one runs its own station. No event file
// is created here, which lets a test look at the answers given before one exists. Peers declared
// in a test body are destroyed before the station.
class DevicesTest : public ::testing::Test {
 protected:
  Station station;

  // Parses the body whatever the HTTP status is; tests that care about the status call the station
  // directly.
  json get(const std::string& path) { return station.get(path).json(); }
  json post(const std::string& path) { return station.send("POST", path).json(); }
  // A failed ASSERT leaves just this helper, and the calling test goes on. The name "race" must
  // agree with the file name in eventFile().
  void createEventFile() { ASSERT_EQ(get("/api/eventFile/create?Name=race")["Result"], true); }
  std::filesystem::path eventFile() const { return station.folder() / "race.zdb"; }
};

TEST_F(DevicesTest, ChipCheckDeskWithTheFourReaderTypes) {
  PseudoTerminal a, b, c, d, plain;
  // Has to run before createEventFile, as this answer belongs to a station without an open event
  // file.
  EXPECT_EQ(get("/api/chipCheck/startRead")["Err"],
            "database not connected, open or create event file first");
  createEventFile();
  // The ports found differ between machines, so the check stops at the type of the answer.
  EXPECT_TRUE(get("/api/device/uart/listUartPorts")["Result"].is_array());

  // The last row pairs a type and a version that both occur above, but not together: type C goes
  // with version 3 and version 4 with type D. It opens like the others and must then be left alone
  // by the reader commands.
  struct Reader {
    PseudoTerminal* pty;
    const char* type;
    const char* version;
  } readers[] = {{&a, "desktopReaderA", "1"},
                 {&b, "desktopReaderB", "2"},
                 {&c, "desktopReaderC", "3"},
                 {&d, "desktopReaderD", "4"},
                 {&plain, "desktopReaderC", "4"}};
  for (const auto& r : readers) {
    auto opened = get("/api/device/uart/open?Port=" + encode(r.pty->slaveName()) +
                      "&Baud=115200&Name=desk&DeviceType=" + r.type + "&Version=" + r.version);
    // Comparing the whole object also catches an unexpected Err beside a true Result.
    ASSERT_EQ(opened, json::parse(R"({"Result":true})")) << opened.dump();
  }
  // Opening a running port again fails and keeps the first.
  EXPECT_EQ(get("/api/device/uart/open?Port=" + encode(a.slaveName()))["Result"], false);
  // The refused second open carried no name or type. Five entries, with the first port still
  // showing its own values, prove that it neither added a device nor overwrote one.
  auto list = get("/api/device/uart/listUartDevices")["Result"];
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(
      list[a.slaveName()],
      json::parse(
          R"({"Connected":"true","Description":"","DeviceType":"desktopReaderA","Name":"desk","Version":"1"})"));

  // Start every reader; the device that is no reader gets nothing.
  ASSERT_EQ(get("/api/chipCheck/startRead")["Result"], true);
  // Each read takes exactly the start frame of its reader off the line, so that later reads and
  // drains on the same terminal see newer bytes only.
  EXPECT_EQ(a.read(9), bytes({0x52, 0x46, 0, 0, 0, 0x21, 0, 0, 0x47}));
  EXPECT_EQ(b.read(5), bytes({0x04, 0x00, 0x01, 0xDB, 0x4B}));
  EXPECT_EQ(c.read(10), bytes({0xA5, 0x5A, 0, 0x0A, 0x82, 0x27, 0x10, 0xBF, 0x0D, 0x0A}));
  EXPECT_EQ(d.read(4), bytes({0xFE, 0x04, 0x11, 0x19}));
  // Silence can be shown only by waiting, hence the drain with a time limit.
  EXPECT_EQ(plain.drain(milliseconds(50)), "");
  EXPECT_EQ(get("/api/chipCheck/startRead?Port=COM9"),
            json::parse(R"({"Err":"failed..","Result":false})"));

  // The readers answer: a frame split over two writes, two frames at once.
  const std::string frameA =
      bytes({0x52, 0x46, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0xE2, 0x00, 0x1A, 0x01, 0x11});
  // The cut after 14 of the 17 bytes falls inside the chip code: E2 00 goes out now and 1A 01
  // follows later. The code E2001A01 can come out only if the station keeps the first part and
  // joins the rest to it.
  a.write(frameA.substr(0, 14));
  // Two frames of 12 bytes in one write. The expected codes are the seventh to tenth byte of each,
  // so a parser that stops after one frame would lose 55667788.
  b.write(bytes({0x0B, 0, 1, 9, 9, 9, 0x11, 0x22, 0x33, 0x44, 0, 0}) +
          bytes({0x0B, 0, 1, 9, 9, 9, 0x55, 0x66, 0x77, 0x88, 0, 0}));
  // B's reads stored: a polling cycle has passed over A's first half.
  ASSERT_TRUE(eventually([&] { return get("/api/chipCheck/getRecords")["Records"].size() == 2; }));
  a.write(frameA.substr(14));
  // The code here is 01 02 03 04, and the expected text 01020304 shows that leading zeros are
  // kept.
  c.write(bytes({0xA5, 0x5A, 0x00, 1, 1, 1, 1, 1, 2, 3, 4, 0x0D, 0x0A}));
  // A code of two bytes, giving ABCD: code lengths differ between readers.
  d.write(bytes({0xFE, 0x06, 0x10, 0xAB, 0xCD, 0x00}));
  // These bytes begin like C's frame but come from the device that is no reader. The expected set
  // has no entry for their 09 09 09 09.
  plain.write(bytes({0xA5, 0x5A, 0x00, 1, 1, 1, 1, 9, 9, 9, 9}));
  const std::set<std::string> expected{"E2001A01", "11223344", "55667788", "01020304", "ABCD"};
  json records;
  // Waiting for "at least" lets a surplus record end the wait too; the checks that follow then
  // report it.
  ASSERT_TRUE(eventually([&] {
    records = get("/api/chipCheck/getRecords")["Records"];
    return records.size() >= expected.size();
  }));
  EXPECT_EQ(chipCodes(records), expected);
  // The set comparison above would hide a chip stored twice; the row count of five does not.
  EXPECT_EQ(countRows(eventFile(), "chip_check_record_models"), 5);
  auto newest = get("/api/chipCheck/getRecords?Num=2&Desc=1")["Records"];
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_GT(newest[0]["ID"], newest[1]["ID"]);
  // The number is upper-cased before it is parsed, so the error quotes ABC although the request
  // said abc.
  auto bad = get("/api/chipCheck/getRecords?Num=abc");
  EXPECT_EQ(bad["Result"], false);
  EXPECT_NE(bad["Err"].get<std::string>().find("ABC"), std::string::npos);

  // Stop one reader by its port (letter case aside): B's stop frame only.
  ASSERT_EQ(get("/api/chipCheck/stopRead?Port=" + encode(b.slaveName()))["Result"], true);
  // B's stop frame has the same bytes as its start frame. The first one was read earlier, so these
  // five bytes are a second send.
  EXPECT_EQ(b.read(5), bytes({0x04, 0x00, 0x01, 0xDB, 0x4B}));
  // A was started as well, and its silence shows that naming a port limits the stop to that port.
  EXPECT_EQ(a.drain(milliseconds(50)), "");

  // Write a chip: the stop frame, then the command as given.
  ASSERT_EQ(get("/api/chipCheck/writeEpc?Port=" + encode(d.slaveName()) + "&Epc=0a1b")["Result"],
            true);
  // Four bytes of stop frame, then the text 0a1b decoded from hex into the two bytes 0A 1B.
  EXPECT_EQ(d.read(6), bytes({0xFE, 0x04, 0x12, 0x1A, 0x0A, 0x1B}));
  EXPECT_NE(station.output().find("发送的数据: 0a1b\n"), std::string::npos);
  // Three hex digits do not make whole bytes, so decoding fails. The rfind with start 0 tests for
  // a prefix, leaving the detail after it open.
  auto odd = get("/api/chipCheck/writeEpc?Port=" + encode(d.slaveName()) + "&Epc=abc");
  EXPECT_EQ(odd["Result"], false);
  EXPECT_EQ(odd["Err"].get<std::string>().rfind("解码 EPC 字符串失败: ", 0), 0u);
  EXPECT_EQ(get("/api/chipCheck/writeEpc?Port=COM9&Epc=0a1b")["Err"], "failed..");
  // Neither refused write reached the reader, not even with the stop frame that precedes a good
  // one.
  EXPECT_EQ(d.drain(milliseconds(50)), "");

  // A reader whose port vanishes is shown as not connected; the rest serve on.
  c.vanish();
  // The loss is noticed some time after the port vanishes, so the list is asked repeatedly.
  // Connected is text, "false", not a JSON boolean.
  ASSERT_TRUE(eventually([&] {
    return get("/api/device/uart/listUartDevices")["Result"][c.slaveName()]["Connected"] == "false";
  }));
  // Closing and then deleting must still work for a port that no longer exists, or its entry could
  // not be removed.
  EXPECT_EQ(get("/api/device/uart/close?Port=" + encode(c.slaveName()))["Result"], true);
  EXPECT_EQ(get("/api/device/uart/delete?Port=" + encode(c.slaveName()))["Result"], true);

  // Rename, close, delete.
  EXPECT_EQ(get("/api/device/uart/update?Port=" + encode(a.slaveName()) + "&Name=left")["Result"],
            true);
  EXPECT_EQ(get("/api/device/uart/listUartDevices")["Result"][a.slaveName()]["Name"], "left");
  EXPECT_EQ(get("/api/device/uart/update?Port=COM9"),
            json::parse(R"({"Err":"no such port device","Result":false})"));
  EXPECT_EQ(get("/api/device/uart/close?Port=" + encode(a.slaveName()))["Result"], true);
  // A second close answers with an error, but the entry stays and can be deleted next.
  auto again = get("/api/device/uart/close?Port=" + encode(a.slaveName()));
  EXPECT_NE(again["Err"].get<std::string>().find("already closed"), std::string::npos);
  EXPECT_EQ(get("/api/device/uart/delete?Port=" + encode(a.slaveName()))["Result"], true);
  EXPECT_EQ(get("/api/device/uart/delete?Port=COM9"),
            json::parse(R"({"Err":"no such device port COM9","Result":false})"));
  // Five devices were opened and two deleted, C and A, which leaves three; the failed delete of an
  // unknown port changed nothing.
  EXPECT_EQ(get("/api/device/uart/listUartDevices")["Result"].size(), 3u);
}

TEST_F(DevicesTest, UdpTimingDevice) {
  UdpPeer peer;
  int local = freeUdpPort();
  // The local port as text identifies the device from here on: it is the key in the list, the
  // deviceId of commands and the PcLocalPort of stored records.
  const std::string key = std::to_string(local);
  ASSERT_EQ(get("/api/device/udp/init?PcLocalPort=" + key + "&DevicePort=" +
                std::to_string(peer.port()) + "&Connected=True&Name=finish")["Result"],
            true);
  EXPECT_EQ(get("/api/device/udp/list")["Result"][key]["Connected"], "true");

  // A command waits until the device has spoken.
  EXPECT_EQ(post("/api/device/socket/send?deviceType=UDP&deviceId=" + key +
                 "&machineId=M7&cmd=machineState&cmdSN=9")["Result"],
            true);
  EXPECT_EQ(peer.receive(milliseconds(100)), "");

  // Garbage first: an oversized datagram, bytes that are no UTF-8, wrong "@".
  peer.sendTo(local, std::string(65000, '\xff'));
  // The bytes C3 28 are not valid UTF-8, and the rest has messages with too few or empty fields.
  // Both bad datagrams go out before an event file exists, and the station has to keep receiving
  // after them.
  peer.sendTo(local, "\xc3\x28@@;M7@epc@1;@@@@@;");
  createEventFile();
  // One datagram with seven messages, each ended by a semicolon. The two epc messages become chip
  // reads. The date, time and state messages end up in one status row, gunTime in a row of its
  // own, and "other" in none.
  peer.sendTo(local,
              "M7@epc@12@2024-05-01_08:30:00.250,E2801160600002,55;"
              "M7@epc@13@2024-05-01_08:30:00.300,E2801160600003;"
              "M7@machineDate@3@2024-05-01;M7@machineTime@4@08:30:00;"
              "M7@machineState@5@1,2,3,4,5,6;M7@other@6@;M7@gunTime@7@08:00:00;");
  // The waiting command goes out once the device has spoken. It was given no params, so the last
  // field is empty.
  EXPECT_EQ(peer.receive(), "M7@machineState@9@;");

  json reads;
  ASSERT_TRUE(eventually([&] {
    reads = get("/api/chipData/getAll?Desc=1")["ChipData"];
    return reads.size() >= 2;
  }));
  ASSERT_EQ(reads.size(), 2u);
  // With Desc=1 the read that came second in the datagram is listed first.
  EXPECT_EQ(reads[0]["ChipCode"], "E2801160600003");
  // The stored time is reformatted: a T replaces the underscore, 00.250 loses its last zero and
  // becomes 00.25, and the zone offset is appended.
  EXPECT_EQ(reads[1]["TimeStamp"], "2024-05-01T08:30:00.25+08:00");
  EXPECT_EQ(reads[1]["SourceType"], "UDP");
  EXPECT_EQ(reads[1]["DeviceIp"], "127.0.0.1");
  // The socket records are waited for separately, since seeing the chip reads does not prove that
  // these are stored yet.
  ASSERT_TRUE(
      eventually([&] { return get("/api/device/socket/getRecords")["Records"].size() == 2; }));
  auto guns = get("/api/device/socket/getRecords?Cmd=gunTime&Num=2")["Records"];
  ASSERT_EQ(guns.size(), 1u);
  EXPECT_EQ(guns[0]["Param9"], "08:00:00");
  EXPECT_EQ(guns[0]["PcLocalPort"], key);
  auto status = get("/api/device/socket/getRecords?Cmd=machineDate")["Records"];
  ASSERT_EQ(status.size(), 1u);
  // Param3 matches the first value of the machineState message, although the row is found under
  // machineDate.
  EXPECT_EQ(status[0]["Param3"], "1");
  EXPECT_EQ(countRows(eventFile(), "chip_data"), 2);
  EXPECT_EQ(countRows(eventFile(), "socket_get_cmds"), 2);

  // Refused commands send nothing.
  EXPECT_EQ(post("/api/device/socket/send?deviceType=udp&deviceId=" + key +
                 "&machineId=M7&cmd=machineState&cmdSN=")["Err"],
            "not enough struct: machineId=M7, cmd=machineState, cmdSN= ");
  EXPECT_EQ(
      post("/api/device/socket/send?deviceType=serial&deviceId=1&machineId=M&cmd=c&cmdSN=1")["Err"],
      "wrong device type serial");
  EXPECT_EQ(
      post("/api/device/socket/send?deviceType=udp&deviceId=1&machineId=M&cmd=c&cmdSN=1")["Err"],
      "no such udp device 1");
  EXPECT_EQ(peer.receive(milliseconds(50)), "");
  EXPECT_EQ(get("/api/device/udp/update?PcLocalPort=1"),
            json::parse(R"({"Err":"no such port udp device","Result":false})"));

  // Init again under the same key rebinds the port.
  ASSERT_EQ(get("/api/device/udp/init?PcLocalPort=" + key +
                "&DevicePort=" + std::to_string(peer.port()))["Result"],
            true);
  // The second init left Connected out, and the new entry shows "false": it replaces the old
  // values rather than keeping them.
  EXPECT_EQ(get("/api/device/udp/list")["Result"][key]["Connected"], "false");
  // The close succeeds although the list says "false", so Connected does not tell whether the port
  // can be closed.
  EXPECT_EQ(get("/api/device/udp/close?PcLocalPort=" + key)["Result"], true);
  EXPECT_NE(
      get("/api/device/udp/close?PcLocalPort=" + key)["Err"].get<std::string>().find("closed"),
      std::string::npos);
  EXPECT_EQ(get("/api/device/udp/delete?PcLocalPort=" + key)["Result"], true);
  EXPECT_EQ(get("/api/device/udp/list"), json::parse(R"({"Result":{}})"));
}

// A ticket printer that keeps the desk waiting holds up neither the polling
// task nor a timing device: reads at 1,000 a second are all stored meanwhile.
TEST(DevicesBesideTheDesk, TimingReadsGoOnWhileATicketPrints) {
  TestPrinter printer;
  StationOptions options;
  options.env = printer.env();
  Station station(options);
  const json settings = {{"IP", "127.0.0.1"}, {"Signed", false},  {"Sendbib", false},
                         {"TeamSend", false}, {"TimingID", "77"}, {"TimingSlug", "run"}};
  ASSERT_EQ(
      station.get("/api/eventFile/create?Name=race&Category=Event&Value=" + encode(settings.dump()))
          .json()["Result"],
      true);
  ASSERT_EQ(station.send("POST", "/api/participant/crud", R"({"Bib":"A001"})").json()["Result"],
            true);
  UdpPeer peer;
  const int local = freeUdpPort();
  ASSERT_EQ(station
                .get("/api/device/udp/init?PcLocalPort=" + std::to_string(local) +
                     "&DevicePort=" + std::to_string(peer.port()) + "&Connected=True&Name=finish")
                .json()["Result"],
            true);

  printer.mode("wait");
  auto print =
      std::async(std::launch::async, [&] { return station.get("/api/distribute/print?Bib=A001"); });
  ASSERT_TRUE(eventually([&] { return printer.printed().size() == 1; }));
  constexpr int kReads = 2000;
  for (int i = 0; i < kReads; ++i) {
    char read[64];
    std::snprintf(read, sizeof read, "M7@epc@%d@2024-05-01_08:30:00.250,E28%09d;", i, i);
    peer.sendTo(local, read);
    // Paced as a busy finish line sends: ten reads each 10 ms.
    if (i % 10 == 9) std::this_thread::sleep_for(milliseconds(10));
  }
  const auto file = station.folder() / "race.zdb";
  EXPECT_TRUE(eventually([&] { return countRows(file, "chip_data") == kReads; }))
      << countRows(file, "chip_data");
  EXPECT_EQ(print.wait_for(milliseconds(0)), std::future_status::timeout);
  printer.release();
  EXPECT_EQ(print.get().json()["Outcome"], "printed");
}

// A TCP timing device that takes no connection holds up only the request
// that adds it: the connect waits without the request lock. The device is a
// listener whose queue of connections is full, so the system drops the
// station's connection attempts until the test takes the queued one.
TEST(DevicesBesideTheDesk, ATcpDeviceThatTakesNoConnectionHoldsUpOnlyItsInit) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  // A listener of no backlog keeps one connection waiting: this one.
  TcpClient queued(port);
  ASSERT_TRUE(queued.connected());

  Station station;
  auto init = std::async(std::launch::async, [&] {
    return station.get("/api/device/tcpClient/init?DeviceIp=127.0.0.1&DevicePort=" +
                       std::to_string(port) + "&Connected=true");
  });
  ASSERT_TRUE(eventually([&] {
    return station.output().find("api DeviceIp: 127.0.0.1 " + std::to_string(port)) !=
           std::string::npos;
  }));
  // The station answers meanwhile.
  EXPECT_EQ(station.get("/api?addNum=2").body, R"({"message":2})");
  EXPECT_EQ(station.get("/api/device/tcpClient/list").body, R"({"Result":{}})");
  EXPECT_EQ(init.wait_for(milliseconds(0)), std::future_status::timeout);

  // The queue taken: the station's next attempt connects.
  ::close(::accept(listener, nullptr, nullptr));
  EXPECT_EQ(init.get().json()["Result"], true);
  EXPECT_EQ(station.get("/api/device/tcpClient/list").json()["Result"]["127.0.0.1"]["Connected"],
            "true");
  EXPECT_EQ(station.get("/api/device/tcpClient/delete?DeviceIp=127.0.0.1").json()["Result"], true);
  ::close(listener);
}

TEST_F(DevicesTest, TcpTimingDevice) {
  createEventFile();
  TcpServer device;
  // The station is the client here, so the listening test device must exist before init dials it;
  // accept then takes that connection. The entry is keyed by the device address without the port.
  ASSERT_EQ(get("/api/device/tcpClient/init?DeviceIp=127.0.0.1&DevicePort=" +
                std::to_string(device.port()) + "&Connected=true")["Result"],
            true);
  ASSERT_TRUE(device.accept());
  EXPECT_EQ(get("/api/device/tcpClient/list")["Result"]["127.0.0.1"]["Connected"], "true");

  // Messages cut at odd places, over several polling cycles, still arrive
  // whole. Each write begins with a whole gunTime message, whose row shows
  // that a cycle has taken the write.
  auto gunTimes = [&] {
    // Records may be something other than an array, for instance before a row exists; that counts
    // as zero so that the wait goes on.
    auto records = get("/api/device/socket/getRecords?Cmd=gunTime")["Records"];
    return records.is_array() ? records.size() : size_t{0};
  };
  // The epc message is cut inside its code, AA here and BB at the start of the next write, and the
  // second one inside its time, before 500. A piece handled too early would give the code AA or
  // lose CCDD.
  device.write("M9@gunTime@1@g1;M9@epc@1@2024-05-01_08:30:00.250,AA");
  // Without this wait both writes could arrive in one read, and the cut would go untested.
  ASSERT_TRUE(eventually([&] { return gunTimes() == 1; }));
  device.write("BB;M9@gunTime@2@g2;M9@epc@2@2024-05-01_08:30:00.");
  ASSERT_TRUE(eventually([&] { return gunTimes() == 2; }));
  device.write("500,CCDD;");
  json reads;
  ASSERT_TRUE(eventually([&] {
    reads = get("/api/chipData/getAll")["ChipData"];
    return reads.size() >= 2;
  }));
  EXPECT_EQ(chipCodes(reads), (std::set<std::string>{"AABB", "CCDD"}));
  EXPECT_EQ(reads[0]["SourceType"], "TCP Client");

  // A device that never ends its last message still has it stored.
  device.write("M9@epc@3@2024-05-01_08:30:01.000,EEFF");
  // EEFF was sent without a closing semicolon, so it is stored without the device sending anything
  // more.
  ASSERT_TRUE(eventually([&] { return get("/api/chipData/getAll")["ChipData"].size() == 3; }));
  EXPECT_EQ(chipCodes(get("/api/chipData/getAll")["ChipData"]),
            (std::set<std::string>{"AABB", "CCDD", "EEFF"}));

  EXPECT_EQ(post("/api/device/socket/send?deviceType=Tcp%20Client&deviceId=127.0.0.1"
                 "&machineId=M9&cmd=gunTime&cmdSN=4&params=1,2")["Result"],
            true);
  EXPECT_EQ(device.read(18), "M9@gunTime@4@1,2;");
  EXPECT_EQ(post("/api/device/socket/send?deviceType=tcp%20client&deviceId=10.9.9.9"
                 "&machineId=M9&cmd=x&cmdSN=4")["Err"],
            "no such tcp client device 10.9.9.9");

  // The device goes away in the middle of a message.
  device.write("M9@gunT");
  device.closeConnection();
  // The half message must not keep the closed connection from being noticed.
  ASSERT_TRUE(eventually([&] {
    return get("/api/device/tcpClient/list")["Result"]["127.0.0.1"]["Connected"] == "false";
  }));
  // Any successful answer will do here: it shows that the program is still running.
  EXPECT_EQ(station.get("/api?addNum=0").status, 200);
  EXPECT_EQ(get("/api/device/tcpClient/delete?DeviceIp=127.0.0.1")["Result"], true);
  // A device address that is refused must leave no entry, which the empty list below confirms.
  EXPECT_EQ(get("/api/device/tcpClient/init?DeviceIp=2222&DevicePort=3333")["Result"], false);
  EXPECT_EQ(get("/api/device/tcpClient/list"), json::parse(R"({"Result":{}})"));
}

}  // namespace
}  // namespace tf::test

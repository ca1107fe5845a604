// The whole-table lists (participants, pick-ups, chip-check records, timing
// chip reads, device messages) end to end, byte for byte: rows that another
// program left in the event file, with every kind of field, non-ASCII text,
// bytes that are no UTF-8, odd stored times and values of the wrong type,
// and the exact answer each list gives for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/database.h"
#include "support/peers.h"
#include "support/station.h"

namespace tf::test {
namespace {

// Rows as another writer may leave them: stored times in every accepted
// form and some that are no time at all, NULLs, numbers in text columns and
// text in number columns, marked rows that the lists skip, and ids out of
// insertion order.
constexpr const char* kFixture = R"sql(
INSERT INTO participant_models (id, created_at, updated_at, deleted_at, bib, name, gender,
  contest, chip_code, id_type, id_code, mobile_phone, nation, city, team, birthday, age_group,
  start_zone, email, clothing_sizes, window, is_print, age, type, user_defined_value1,
  user_defined_value20)
VALUES
 (7, '2025-03-01 08:30:05.25+08:00', '2025-03-01 09:00:00+08:00', NULL, 'A001', '李雷', '男',
  '马拉松', '0945FE0A', '身份证', '320901198808180011', '13600000000', '中国', '北京', '火箭队',
  '1988-08-18', '26-30', 'A1', 'li@example.com', 'XL', '3', '1', 36, '精英', '代领人 😀', 'end'),
 (3, '2024-12-31T23:59:59', '2025-01-02', NULL, 'B002',
  CAST(X'6261642DFFFE2DC0802DEDA0802DE2822D' AS TEXT), 'F',
  NULL, NULL, '', CAST('say "hi"\ back' AS TEXT), 'tab' || char(9) || 'and' || char(10) || 'newline', 123, 1.5, CAST(X'011F7F' AS TEXT), 'not a date', NULL, NULL, NULL, NULL, NULL, NULL,
  '42', NULL, NULL, NULL),
 (12, 'garbage', NULL, NULL, 'C003', 'Zoë', 'M', '马拉松', '', '', '', '', '', '', '', '', '', '',
  '', '', '', '', -7, '', '', ''),
 (9, '2025-06-01 12:00:00.123456789-05:30', '2025-06-01 12:00:00+00:00', NULL, 'D004', 'Sam', 'M',
  'half', '', '', '', '', '', '', '', '', '', '', '', '', '', '', 0, '', '', ''),
 (10, '2025-06-01 12:00:00+08:00', '2025-06-01 12:00:00+08:00', '2025-06-02 08:00:00+08:00',
  'E005', 'marked', 'M', 'hidden', '', '', '', '', '', '', '', '', '', '', '', '', '', '', 0, '',
  '', '');
INSERT INTO distribute_data (id, created_at, updated_at, deleted_at, uuid, name, gender, contest,
  bib, id_code, representative_name, representative_id_code, representative_phone, print_time)
VALUES
 (1, '2025-03-01 09:30:00.5+08:00', '2025-03-01 09:30:00.5+08:00', NULL,
  '8d3f1c52-6a0e-4f4b-9a43-2f8f0d3b7c11', '李雷', '男', '马拉松', 'A001', '320901198808180011',
  '韩梅梅', 'X2', '13700000000', '2025-03-01 09:30:00'),
 (2, '2025-03-01 09:31:00+08:00', NULL, NULL, '8D3F1C52-6A0E-4F4B-9A43-2F8F0D3B7C12', 'B', NULL,
  NULL, 'B002', NULL, NULL, NULL, NULL, NULL),
 (4, '2025-03-01 09:32:00+08:00', '2025-03-01 09:32:00+08:00', NULL, '', 'C', '', '', 'C003', '',
  '', '', '', ''),
 (5, '2025-03-01 09:33:00+08:00', '2025-03-01 09:33:00+08:00', NULL, NULL,
  CAST(X'E4B8ADFF' AS TEXT), '', '', 'D004', '', '', '', '', ''),
 (6, '2025-03-01 09:34:00+08:00', '2025-03-01 09:34:00+08:00', '2025-03-02 09:00:00+08:00',
  '8d3f1c52-6a0e-4f4b-9a43-2f8f0d3b7c16', 'marked', '', '', 'E005', '', '', '', '', '');
INSERT INTO chip_check_record_models (id, created_at, updated_at, deleted_at, chip_code) VALUES
 (1, '2025-03-01 10:00:00+08:00', '2025-03-01 10:00:00+08:00', NULL, '0945FE0A'),
 (2, '2025-03-01 10:00:00.020+08:00', '2025-03-01 10:00:00.02+08:00', NULL, NULL),
 (3, '2025-03-01 10:00:01+08:00', '2025-03-01 10:00:01+08:00', '2025-03-01 11:00:00+08:00', 'X'),
 (4, '2025-03-01 10:00:02+08:00', '2025-03-01 10:00:02+08:00', NULL, 'E280116060000209');
INSERT INTO chip_data (id, created_at, updated_at, deleted_at, chip_code, time_stamp, rssi, port,
  machine_id, machine_type, source_type, socket_get_time, device_ip)
VALUES
 (1, '2025-05-01 08:30:00.25+08:00', '2025-05-01 08:30:00.25+08:00', NULL, 'E2801160600002',
  '2024-05-01 08:30:00.25+08:00', -61, 4001, 'M7', '', 'UDP', '2025-05-01 08:30:00.251+08:00',
  '127.0.0.1'),
 (2, '2025-05-01 08:30:01+08:00', '2025-05-01 08:30:01+08:00', NULL, 'E2801160600003', NULL, NULL,
  NULL, char(13, 10) || 'M7', NULL, 'TCP Client', 'bad', NULL),
 (3, '2025-05-01 08:30:02+08:00', '2025-05-01 08:30:02+08:00', NULL, 'E2801160600004',
  '2024-05-01 00:00:00+00:00', 'x', 9.75, 'M8', 'gate', 'UDP', '2024-05-01', '10.0.0.2');
INSERT INTO socket_get_cmds (id, created_at, updated_at, deleted_at, machine_id, cmd, cmd_sn,
  param1, param2, param3, param4, param5, param6, param7, param8, param9, source_type,
  socket_get_time, device_ip, pc_local_port, device_port)
VALUES
 (1, '2025-05-01 08:00:00+08:00', '2025-05-01 08:00:00+08:00', NULL, 'M7', 'gunTime', '1', '', '',
  '', '', '', '', '', '', '2025-05-01 08:00:00', 'UDP', '2025-05-01 08:00:00.5+08:00',
  '127.0.0.1', '5000', '4001'),
 (2, '2025-05-01 08:01:00+08:00', '2025-05-01 08:01:00+08:00', NULL, 'M7', 'machineDate', '3',
  '2025-05-01', '08:01:00', '1', '2', '3', '4', '5', '6', NULL, 'TCP Client', NULL, '127.0.0.1',
  '', '4002');
)sql";

// One request and the exact answer to it for the rows of kFixture. The lists run by id whatever
// the insertion order, so participants 7, 3, 12, 9 and 10 come out as 3, 7, 9, 12, with 10 left
// out because its deleted_at is set. The device messages are the exception: they come newest first
// without being asked.
struct ListCase {
  // The path may carry Num and Desc. Marked rows do not count towards Num: with Num=2 and Desc=1
  // the chip checks 4 and 2 are listed, since 3 is marked.
  const char* path;
  // Values are normalised on the way out. NULL text becomes "", a NULL or unreadable time becomes
  // 0001-01-01T00:00:00Z, a time without a zone is taken as UTC, and trailing zeros of a fraction
  // go, so .020 becomes .02. An empty or NULL uuid becomes the all-zero one. Each byte that is no
  // UTF-8 turns into one replacement character: FF FE gives two, ED A0 80 gives three. In number
  // fields the text 'x' reads as 0 and 9.75 as 9.
  const char* body;
};

// The answers as this program has always given them for the fixture.
// clang-format off
const ListCase kLists[] = {
  {"/api/participant/getAll",
    R"json({"ContestOptions":[{"label":"","value":""},{"label":"马拉松","value":"马拉松"},{"label":"half","value":"half"}],"Participants":[{"ID":3,"CreatedAt":"2024-12-31T23:59:59Z","UpdatedAt":"2025-01-02T00:00:00Z","DeletedAt":null,"Bib":"B002","Name":"bad-��-��-���-��-","Gender":"F","Contest":"","ChipCode":"","IdType":"","IdCode":"say \"hi\"\\ back","MobilePhone":"tab\tand\nnewline","Nation":"123","City":"1.5","Team":"\u0001\u001f)json"
    "\x7F"
    R"json(","Birthday":"not a date","AgeGroup":"","StartZone":"","Email":"","ClothingSizes":"","Window":"","IsPrint":"","Age":42,"Type":"","UserDefinedValue1":"","UserDefinedValue2":"","UserDefinedValue3":"","UserDefinedValue4":"","UserDefinedValue5":"","UserDefinedValue6":"","UserDefinedValue7":"","UserDefinedValue8":"","UserDefinedValue9":"","UserDefinedValue10":"","UserDefinedValue11":"","UserDefinedValue12":"","UserDefinedValue13":"","UserDefinedValue14":"","UserDefinedValue15":"","UserDefinedValue16":"","UserDefinedValue17":"","UserDefinedValue18":"","UserDefinedValue19":"","UserDefinedValue20":""},)json"
    R"json({"ID":7,"CreatedAt":"2025-03-01T08:30:05.25+08:00","UpdatedAt":"2025-03-01T09:00:00+08:00","DeletedAt":null,"Bib":"A001","Name":"李雷","Gender":"男","Contest":"马拉松","ChipCode":"0945FE0A","IdType":"身份证","IdCode":"320901198808180011","MobilePhone":"13600000000","Nation":"中国","City":"北京","Team":"火箭队","Birthday":"1988-08-18","AgeGroup":"26-30","StartZone":"A1","Email":"li@example.com","ClothingSizes":"XL","Window":"3","IsPrint":"1","Age":36,"Type":"精英","UserDefinedValue1":"代领人 😀","UserDefinedValue2":"","UserDefinedValue3":"","UserDefinedValue4":"","UserDefinedValue5":"","UserDefinedValue6":"","UserDefinedValue7":"","UserDefinedValue8":"","UserDefinedValue9":"","UserDefinedValue10":"","UserDefinedValue11":"","UserDefinedValue12":"","UserDefinedValue13":"","UserDefinedValue14":"","UserDefinedValue15":"","UserDefinedValue16":"","UserDefinedValue17":"","UserDefinedValue18":"","UserDefinedValue19":"","UserDefinedValue20":"end"},)json"
    R"json({"ID":9,"CreatedAt":"2025-06-01T12:00:00.123456789-05:30","UpdatedAt":"2025-06-01T12:00:00Z","DeletedAt":null,"Bib":"D004","Name":"Sam","Gender":"M","Contest":"half","ChipCode":"","IdType":"","IdCode":"","MobilePhone":"","Nation":"","City":"","Team":"","Birthday":"","AgeGroup":"","StartZone":"","Email":"","ClothingSizes":"","Window":"","IsPrint":"","Age":0,"Type":"","UserDefinedValue1":"","UserDefinedValue2":"","UserDefinedValue3":"","UserDefinedValue4":"","UserDefinedValue5":"","UserDefinedValue6":"","UserDefinedValue7":"","UserDefinedValue8":"","UserDefinedValue9":"","UserDefinedValue10":"","UserDefinedValue11":"","UserDefinedValue12":"","UserDefinedValue13":"","UserDefinedValue14":"","UserDefinedValue15":"","UserDefinedValue16":"","UserDefinedValue17":"","UserDefinedValue18":"","UserDefinedValue19":"","UserDefinedValue20":""},)json"
    R"json({"ID":12,"CreatedAt":"0001-01-01T00:00:00Z","UpdatedAt":"0001-01-01T00:00:00Z","DeletedAt":null,"Bib":"C003","Name":"Zoë","Gender":"M","Contest":"马拉松","ChipCode":"","IdType":"","IdCode":"","MobilePhone":"","Nation":"","City":"","Team":"","Birthday":"","AgeGroup":"","StartZone":"","Email":"","ClothingSizes":"","Window":"","IsPrint":"","Age":-7,"Type":"","UserDefinedValue1":"","UserDefinedValue2":"","UserDefinedValue3":"","UserDefinedValue4":"","UserDefinedValue5":"","UserDefinedValue6":"","UserDefinedValue7":"","UserDefinedValue8":"","UserDefinedValue9":"","UserDefinedValue10":"","UserDefinedValue11":"","UserDefinedValue12":"","UserDefinedValue13":"","UserDefinedValue14":"","UserDefinedValue15":"","UserDefinedValue16":"","UserDefinedValue17":"","UserDefinedValue18":"","UserDefinedValue19":"","UserDefinedValue20":""}],"Result":true})json"},
  {"/api/distribute/getAll",
    R"json({"Data":[{"ID":1,"CreatedAt":"2025-03-01T09:30:00.5+08:00","UpdatedAt":"2025-03-01T09:30:00.5+08:00","DeletedAt":null,"UUID":"8d3f1c52-6a0e-4f4b-9a43-2f8f0d3b7c11","Name":"李雷","Gender":"男","Contest":"马拉松","Bib":"A001","IdCode":"320901198808180011","RepresentativeName":"韩梅梅","RepresentativeIdCode":"X2","RepresentativePhone":"13700000000","PrintTime":"2025-03-01 09:30:00","Station":"","Again":"","PlatformPending":"","HostPending":""},)json"
    R"json({"ID":2,"CreatedAt":"2025-03-01T09:31:00+08:00","UpdatedAt":"0001-01-01T00:00:00Z","DeletedAt":null,"UUID":"8D3F1C52-6A0E-4F4B-9A43-2F8F0D3B7C12","Name":"B","Gender":"","Contest":"","Bib":"B002","IdCode":"","RepresentativeName":"","RepresentativeIdCode":"","RepresentativePhone":"","PrintTime":"","Station":"","Again":"","PlatformPending":"","HostPending":""},)json"
    R"json({"ID":4,"CreatedAt":"2025-03-01T09:32:00+08:00","UpdatedAt":"2025-03-01T09:32:00+08:00","DeletedAt":null,"UUID":"00000000-0000-0000-0000-000000000000","Name":"C","Gender":"","Contest":"","Bib":"C003","IdCode":"","RepresentativeName":"","RepresentativeIdCode":"","RepresentativePhone":"","PrintTime":"","Station":"","Again":"","PlatformPending":"","HostPending":""},)json"
    R"json({"ID":5,"CreatedAt":"2025-03-01T09:33:00+08:00","UpdatedAt":"2025-03-01T09:33:00+08:00","DeletedAt":null,"UUID":"00000000-0000-0000-0000-000000000000","Name":"中�","Gender":"","Contest":"","Bib":"D004","IdCode":"","RepresentativeName":"","RepresentativeIdCode":"","RepresentativePhone":"","PrintTime":"","Station":"","Again":"","PlatformPending":"","HostPending":""}],"Result":true})json"},
  {"/api/distribute/getAll?Num=2",
    R"json({"Data":[{"ID":1,"CreatedAt":"2025-03-01T09:30:00.5+08:00","UpdatedAt":"2025-03-01T09:30:00.5+08:00","DeletedAt":null,"UUID":"8d3f1c52-6a0e-4f4b-9a43-2f8f0d3b7c11","Name":"李雷","Gender":"男","Contest":"马拉松","Bib":"A001","IdCode":"320901198808180011","RepresentativeName":"韩梅梅","RepresentativeIdCode":"X2","RepresentativePhone":"13700000000","PrintTime":"2025-03-01 09:30:00","Station":"","Again":"","PlatformPending":"","HostPending":""},)json"
    R"json({"ID":2,"CreatedAt":"2025-03-01T09:31:00+08:00","UpdatedAt":"0001-01-01T00:00:00Z","DeletedAt":null,"UUID":"8D3F1C52-6A0E-4F4B-9A43-2F8F0D3B7C12","Name":"B","Gender":"","Contest":"","Bib":"B002","IdCode":"","RepresentativeName":"","RepresentativeIdCode":"","RepresentativePhone":"","PrintTime":"","Station":"","Again":"","PlatformPending":"","HostPending":""}],"Result":true})json"},
  {"/api/chipCheck/getRecords",
    R"json({"Records":[{"ID":1,"CreatedAt":"2025-03-01T10:00:00+08:00","UpdatedAt":"2025-03-01T10:00:00+08:00","DeletedAt":null,"ChipCode":"0945FE0A"},)json"
    R"json({"ID":2,"CreatedAt":"2025-03-01T10:00:00.02+08:00","UpdatedAt":"2025-03-01T10:00:00.02+08:00","DeletedAt":null,"ChipCode":""},)json"
    R"json({"ID":4,"CreatedAt":"2025-03-01T10:00:02+08:00","UpdatedAt":"2025-03-01T10:00:02+08:00","DeletedAt":null,"ChipCode":"E280116060000209"}],"Result":true})json"},
  {"/api/chipCheck/getRecords?Num=2&Desc=1",
    R"json({"Records":[{"ID":4,"CreatedAt":"2025-03-01T10:00:02+08:00","UpdatedAt":"2025-03-01T10:00:02+08:00","DeletedAt":null,"ChipCode":"E280116060000209"},)json"
    R"json({"ID":2,"CreatedAt":"2025-03-01T10:00:00.02+08:00","UpdatedAt":"2025-03-01T10:00:00.02+08:00","DeletedAt":null,"ChipCode":""}],"Result":true})json"},
  {"/api/chipData/getAll",
    R"json({"ChipData":[{"ID":1,"CreatedAt":"2025-05-01T08:30:00.25+08:00","UpdatedAt":"2025-05-01T08:30:00.25+08:00","DeletedAt":null,"ChipCode":"E2801160600002","TimeStamp":"2024-05-01T08:30:00.25+08:00","Rssi":-61,"Port":4001,"MachineId":"M7","MachineType":"","SourceType":"UDP","SocketGetTime":"2025-05-01T08:30:00.251+08:00","DeviceIp":"127.0.0.1"},)json"
    R"json({"ID":2,"CreatedAt":"2025-05-01T08:30:01+08:00","UpdatedAt":"2025-05-01T08:30:01+08:00","DeletedAt":null,"ChipCode":"E2801160600003","TimeStamp":"0001-01-01T00:00:00Z","Rssi":0,"Port":0,"MachineId":"\r\nM7","MachineType":"","SourceType":"TCP Client","SocketGetTime":"0001-01-01T00:00:00Z","DeviceIp":""},)json"
    R"json({"ID":3,"CreatedAt":"2025-05-01T08:30:02+08:00","UpdatedAt":"2025-05-01T08:30:02+08:00","DeletedAt":null,"ChipCode":"E2801160600004","TimeStamp":"2024-05-01T00:00:00Z","Rssi":0,"Port":9,"MachineId":"M8","MachineType":"gate","SourceType":"UDP","SocketGetTime":"2024-05-01T00:00:00Z","DeviceIp":"10.0.0.2"}],"Result":true})json"},
  {"/api/chipData/getAll?Desc=1&Num=1",
    R"json({"ChipData":[{"ID":3,"CreatedAt":"2025-05-01T08:30:02+08:00","UpdatedAt":"2025-05-01T08:30:02+08:00","DeletedAt":null,"ChipCode":"E2801160600004","TimeStamp":"2024-05-01T00:00:00Z","Rssi":0,"Port":9,"MachineId":"M8","MachineType":"gate","SourceType":"UDP","SocketGetTime":"2024-05-01T00:00:00Z","DeviceIp":"10.0.0.2"}],"Result":true})json"},
  {"/api/device/socket/getRecords",
    R"json({"Records":[{"ID":2,"CreatedAt":"2025-05-01T08:01:00+08:00","UpdatedAt":"2025-05-01T08:01:00+08:00","DeletedAt":null,"MachineId":"M7","Cmd":"machineDate","CmdSN":"3","Param1":"2025-05-01","Param2":"08:01:00","Param3":"1","Param4":"2","Param5":"3","Param6":"4","Param7":"5","Param8":"6","Param9":"","SourceType":"TCP Client","SocketGetTime":"0001-01-01T00:00:00Z","DeviceIp":"127.0.0.1","PcLocalPort":"","DevicePort":"4002"},)json"
    R"json({"ID":1,"CreatedAt":"2025-05-01T08:00:00+08:00","UpdatedAt":"2025-05-01T08:00:00+08:00","DeletedAt":null,"MachineId":"M7","Cmd":"gunTime","CmdSN":"1","Param1":"","Param2":"","Param3":"","Param4":"","Param5":"","Param6":"","Param7":"","Param8":"","Param9":"2025-05-01 08:00:00","SourceType":"UDP","SocketGetTime":"2025-05-01T08:00:00.5+08:00","DeviceIp":"127.0.0.1","PcLocalPort":"5000","DevicePort":"4001"}],"Result":true})json"},
};
// clang-format on

TEST(RecordLists, AnswerTheStoredRowsByteForByte) {
  Station station;
  // Creating the event makes Lists.zdb with its tables and leaves it open in the station. The
  // fixture only inserts rows, so this has to come first.
  ASSERT_EQ(station.get("/api/eventFile/create?Name=Lists").body, R"({"Result":true})");
  {
    // A second connection writes to the file behind the station's back, as another program would.
    // The block closes it before the first list is asked for.
    auto event = db::Database::open((station.folder() / "Lists.zdb").string());
    ASSERT_TRUE(event.exec(kFixture));
  }
  for (const auto& c : kLists) {
    auto answer = station.get(c.path);
    EXPECT_EQ(answer.status, 200) << c.path;
    // The text is compared and not the parsed JSON, so key order, escapes and number forms count
    // as well.
    EXPECT_EQ(answer.body, c.body) << c.path;
  }
}

// The participants of the long lists: ids from `first` to `last` by `step`;
// those `marked(id)` are stored as marked and left out; the contest of a
// live one is `contest(id)`.
struct LongList {
  // Only labels the failure messages; it is not the name stored for the participants.
  const char* name;
  // Both ends are inclusive, but `last` is reached only if the steps land on it: 1 to 60000 by 7
  // ends at 59998. `step` must be positive, or the loops over the list would not end.
  int first, last, step;
  // A plain function pointer, so a lambda used here cannot capture anything.
  bool (*marked)(int id);
  // Called once while storing and again while building the expected answer, so it must give the
  // same text for the same id. The text goes into the expected JSON unescaped and must therefore
  // hold no quotes, backslashes or control characters.
  std::string (*contest)(int id);
};

// Escapes double quotes and nothing else, which is enough for the names used here: they have no
// backslashes or control characters. The bytes of non-ASCII text pass through unchanged, as the
// station also sends them unescaped.
std::string escapedJson(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The answer of getAll for a long list, with its contests in the order
// they first come.
std::string longListAnswer(const LongList& list, std::string_view name) {
  // Kept in the order of first appearance, because the station lists its contest options that way
  // and not sorted. A linear search will do, as there are at most four different contests in these
  // lists.
  std::vector<std::string> contests;
  std::string rows;
  // Walks the same ids as storeLongList, in rising order, which is also the order of the answer.
  for (int i = list.first; i <= list.last; i += list.step) {
    // This comes before the contest is noted, so a contest that only marked rows have is not
    // offered as an option.
    if (list.marked(i)) continue;
    const std::string n = std::to_string(i), contest = list.contest(i);
    if (std::find(contests.begin(), contests.end(), contest) == contests.end())
      contests.push_back(contest);
    // Asks whether a row has been written and not whether i is the first id, since the first ids
    // may all be marked and a comma would then open the array.
    if (!rows.empty()) rows += ',';
    // The fixed times are those storeLongList writes, in the form the station gives them, and the
    // columns it leaves NULL appear as "". Id 7, for example, gives Bib "P7" and Age 7. A change
    // to the INSERT there needs the same change here.
    rows += R"({"ID":)" + n +
            R"(,"CreatedAt":"2025-03-01T08:30:05+08:00","UpdatedAt":"2025-03-01T08:30:05.5+08:00",)"
            R"("DeletedAt":null,"Bib":"P)" +
            n + R"(","Name":")" + escapedJson(name) + R"(","Gender":"","Contest":")" + contest +
            R"(","ChipCode":"","IdType":"","IdCode":"","MobilePhone":"","Nation":"","City":"",)"
            R"("Team":"","Birthday":"","AgeGroup":"","StartZone":"","Email":"",)"
            R"("ClothingSizes":"","Window":"","IsPrint":"","Age":)" +
            n + R"(,"Type":"")";
    for (int u = 1; u <= 20; ++u) rows += ",\"UserDefinedValue" + std::to_string(u) + "\":\"\"";
    rows += '}';
  }
  // The options stand before the participants in the answer but are known only after the last row,
  // so the rows are gathered in a string of their own first.
  std::string answer = R"({"ContestOptions":[)";
  for (size_t i = 0; i < contests.size(); ++i) {
    if (i > 0) answer += ',';
    answer += R"({"label":")" + contests[i] + R"(","value":")" + contests[i] + R"("})";
  }
  return answer + R"(],"Participants":[)" + rows + R"(],"Result":true})";
}

// Stores the participants of `list` in the event file `file` of `station`,
// each with `name`.
void storeLongList(const Station& station, const std::string& file, const LongList& list,
                   const std::string& name) {
  auto event = db::Database::open((station.folder() / file).string());
  // One transaction for the whole list; otherwise each of the thousands of inserts would be
  // committed by itself, which is far slower.
  ASSERT_TRUE(event.begin());
  for (int i = list.first; i <= list.last; i += list.step) {
    // The id is bound three times: as the id, as the number after 'P' in the bib, and as the age.
    // The string returned by contest(i) is a temporary that lives until the end of this full
    // expression, so the view of it is valid throughout the call to run.
    ASSERT_TRUE(event.run(
        "INSERT INTO participant_models (id, created_at, updated_at, deleted_at, bib, name, "
        "contest, age) VALUES (?, '2025-03-01 08:30:05+08:00', "
        "'2025-03-01 08:30:05.5+08:00', ?, 'P' || ?, ?, ?, ?)",
        {int64_t{i},
         list.marked(i) ? db::Value(std::string_view("2025-06-02 08:00:00+08:00"))
                        : db::Value(db::Null{}),
         int64_t{i}, std::string_view(name), std::string_view(list.contest(i)), int64_t{i}}));
  }
  // The station's own connection sees the rows only from here on, so the list must not be asked
  // for earlier.
  ASSERT_TRUE(event.commit());
}

bool none(int) {
  return false;
}

// Gives c1, c2, c0 for the ids 1, 2, 3, so the order of first appearance differs from the
// alphabetical one and a sorted list of options would fail. With a step of 5 the order is c1, c0,
// c2.
std::string byThree(int i) {
  return std::string("c").append(std::to_string(i % 3));
}

// Long lists are written in parts by several threads at once and go out in
// many pieces; the answer is whole and in order all the same, whichever
// parts hold the rows and the contests.
TEST(RecordLists, LongListsArriveWholeAndInOrder) {
  std::string name;
  // Each name takes 380 bytes, or 420 in the answer once its 40 quotes are escaped. Multi-byte
  // characters and escapes are thus spread all over the text, where a wrong cut between two pieces
  // would show.
  for (int i = 0; i < 20; ++i) name += "马拉松 \"runner\" ";
  // The lists put rows and contests in different places of the id range. In the second, "late"
  // first appears at id 45004, so it must come last among the options. In the third only 30001 to
  // 39996 are live, and in the fourth only 1 to 9996, 2000 rows each. In the fifth the empty
  // contest comes first, at id 1, followed by c2, c0 and c1.
  const LongList lists[] = {
      {"several megabytes", 1, 4000, 1, none, byThree},
      {"wide range of ids, a contest only late", 1, 60000, 7, none,
       [](int i) { return i > 45000 ? std::string("late") : byThree(i); }},
      {"the lower ids all marked", 1, 40000, 5, [](int i) { return i < 30000; }, byThree},
      {"the higher ids all marked", 1, 40000, 5, [](int i) { return i > 10000; }, byThree},
      {"an empty contest among others", 1, 9000, 1, none,
       [](int i) { return i % 4 == 1 ? std::string() : byThree(i); }},
  };
  for (const auto& list : lists) {
    // A new station for each list, so the ids and bibs of one list cannot clash with those of the
    // next.
    Station station;
    ASSERT_EQ(station.get("/api/eventFile/create?Name=Long").body, R"({"Result":true})");
    storeLongList(station, "Long.zdb", list, name);
    const std::string expected = longListAnswer(list, name);
    auto answer = station.get("/api/participant/getAll");
    EXPECT_EQ(answer.status, 200) << list.name;
    // Compared separately because the check of the whole text reports only true or false; the two
    // sizes at least show whether something is missing or was sent twice.
    EXPECT_EQ(answer.body.size(), expected.size()) << list.name;
    EXPECT_TRUE(answer.body == expected) << list.name;  // no dump of megabytes on failure
    EXPECT_EQ(answer.headers.find("Content-Type")->second, "application/json; charset=utf-8");
  }
}

// A list is the table as it was when it was asked for, however slowly its
// client reads it; meanwhile the station goes on answering and writing.
// A client that goes away halfway costs nothing lasting.
TEST(RecordLists, AListReadSlowlyIsTheTableAsItWasAsked) {
  // The names alone make 18 MB over 30000 rows, too much for the answer to be sent off while the
  // client has read only its start.
  const std::string name(600, 'n');
  const LongList list{"read slowly", 1, 30000, 1, none, byThree};
  Station station;
  ASSERT_EQ(station.get("/api/eventFile/create?Name=Slow").body, R"({"Result":true})");
  storeLongList(station, "Slow.zdb", list, name);
  // Built from the list and not from the file, so the deletion further down cannot affect it.
  const std::string expected = longListAnswer(list, name);
  const std::string request = "GET /api/participant/getAll HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

  // 20 MB of answer, of which the system holds a few for a client that
  // reads no further than the start.
  TcpClient slow(station.apiPort(), {}, 64 * 1024);
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(slow.write(request));
  // The list must have begun before the table is changed. If the deletion ran first, an empty list
  // would be a correct answer and the test would prove nothing. Bytes beyond the marker may
  // already have been read, so they are kept and the rest is appended later.
  std::string received = slow.readUntil(
      [](const std::string& s) { return s.find("\"Participants\":[{") != std::string::npos; },
      std::chrono::milliseconds(20000));
  ASSERT_NE(received.find("\"Participants\":[{"), std::string::npos) << received.substr(0, 300);

  // Runs while the slow client's list is still open. It has to finish without waiting for that
  // client, and the rows it removes must still reach that client.
  EXPECT_EQ(station.get("/api/participant/deleteAll").body,
            R"({"Message":"All participants deleted successfully","Result":true})");
  EXPECT_EQ(station.send("POST", "/api/participant/crud", R"({"Bib":"NEW","Name":"new"})").status,
            200);
  // The live table now holds just the new participant, while the slow client is still owed all
  // 30000 old ones.
  EXPECT_EQ(station.get("/api/participant/count").body, R"({"Result":true,"TotalCount":1})");

  bool closed = false;
  // The flag tells a connection the station closed from a wait that ran out after 60 seconds.
  received += slow.readUntilClosed(std::chrono::milliseconds(60000), &closed);
  EXPECT_TRUE(closed);
  const size_t bodyAt = received.find("\r\n\r\n");
  ASSERT_NE(bodyAt, std::string::npos);
  EXPECT_TRUE(received.starts_with("HTTP/1.1 200")) << received.substr(0, 300);
  // Skips the four bytes of the blank line that ends the headers. What follows is compared as it
  // came off the socket, so the body has to arrive without chunk sizes in between.
  const std::string body = received.substr(bodyAt + 4);
  EXPECT_EQ(body.size(), expected.size());
  EXPECT_TRUE(body == expected);

  // Clients that go away after the start of the list.
  for (int i = 0; i < 3; ++i) {
    // The client is destroyed at the end of each pass, which drops its connection; the list asked
    // for after the loop must still be answered in full.
    TcpClient gone(station.apiPort(), {}, 64 * 1024);
    ASSERT_TRUE(gone.write(request));
    gone.readUntil([](const std::string& s) { return s.size() > 1000; },
                   std::chrono::milliseconds(20000));
  }
  // A fresh request shows the table as it is now, not the older state the slow client was given.
  auto now = station.get("/api/participant/getAll").json();
  ASSERT_EQ(now["Participants"].size(), 1u);
  EXPECT_EQ(now["Participants"][0]["Bib"], "NEW");
}

// A long list newest first: the higher ids first, across the two parts.
TEST(RecordLists, ALongListNewestFirstArrivesInOrder) {
  Station station;
  ASSERT_EQ(station.get("/api/eventFile/create?Name=Checks").body, R"({"Result":true})");
  {
    auto event = db::Database::open((station.folder() / "Checks.zdb").string());
    // The recursion adds 9 as long as the last id is below 40000, so 39997 still yields 40006,
    // which ends it: 4446 rows in all. deleted_at is not set and stays NULL, so each row is live.
    // As a single statement it needs no transaction around it.
    ASSERT_TRUE(event.run(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 9 FROM n WHERE i < 40000) "
        "INSERT INTO chip_check_record_models (id, created_at, updated_at, chip_code) "
        "SELECT i, '2025-03-01 10:00:00+08:00', '2025-03-01 10:00:00+08:00', 'E' || i FROM n"));
  }
  std::string expected = R"({"Records":[)";
  // Starts at 40006, the highest id the recursion above produces, and goes down by the same step
  // of 9 to id 1. Changing the limit or the step there changes this start too.
  for (int i = 40006; i >= 1; i -= 9) {
    const std::string n = std::to_string(i);
    // The first row written is 40006, so it alone has no comma before it.
    if (i != 40006) expected += ',';
    expected +=
        R"({"ID":)" + n +
        R"(,"CreatedAt":"2025-03-01T10:00:00+08:00","UpdatedAt":"2025-03-01T10:00:00+08:00",)"
        R"("DeletedAt":null,"ChipCode":"E)" +
        n + R"("})";
  }
  expected += R"(],"Result":true})";
  auto answer = station.get("/api/chipCheck/getRecords?Desc=1");
  EXPECT_EQ(answer.body.size(), expected.size());
  EXPECT_TRUE(answer.body == expected);
}

}  // namespace
}  // namespace tf::test

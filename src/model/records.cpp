#include "model/records.h"

namespace tf {

namespace {
// An entry's kind picks the branch taken in readRecord, storedValue and fieldIsSet, and the column
// type in declaredType. It has to fit the member: kText goes with std::string, kInt with int64_t
// and kTime with Time.
constexpr kind::Text kText;
constexpr kind::Int kInt;
constexpr kind::DateTime kTime;
}  // namespace

// The static local is built by the first call; C++ makes other threads wait for it, and the
// reference stays valid until the program ends. The twenty UserDefinedValue fields carry no
// vocabulary texts, so getTagMap leaves them out, though getValue and modify still reach them by
// name.
const Table<ParticipantModel>& ParticipantModel::table() {
  using R = ParticipantModel;
  // After name, kind and member come constraint, key, Chinese title and sample. Empty braces hold
  // the place of a missing text: Bib has no title but the sample A001. UNIQUE on Bib also counts
  // empty texts, since storedValue writes them as they are and not as NULL, so two participants
  // without a bib cannot both be stored. Rows with deleted_at set count too, although live
  // selections skip them.
  static const Table<R> table = makeTable<R>(
      "participant_models", "ParticipantModel",
      {
          {"Bib", kText, &R::Bib, "UNIQUE", "bib", {}, "A001"},
          {"Name", kText, &R::Name, {}, "name", "姓名", "Sam Runner"},
          {"Gender", kText, &R::Gender, {}, "gender", "性别", "F/M"},
          {"Contest", kText, &R::Contest, {}, "contest", "参赛项目", "marathon"},
          {"ChipCode", kText, &R::ChipCode, {}, "chip code", "芯片码", "0945FE0A"},
          {"IdType", kText, &R::IdType, {}, "ID type", "证件类型", "ID card"},
          {"IdCode", kText, &R::IdCode, {}, "ID Code", "证件号码", "320901000000000000"},
          {"MobilePhone", kText, &R::MobilePhone, {}, "mobile phone", "手机号码", "13600000000"},
          {"Nation", kText, &R::Nation, {}, "nation", "国籍", "chinese"},
          {"City", kText, &R::City, {}, "city", "城市", "Beijing"},
          {"Team", kText, &R::Team, {}, "team", "团队", "rocket"},
          {"Birthday", kText, &R::Birthday, {}, "birthday", "生日", "1988-08-18"},
          {"AgeGroup", kText, &R::AgeGroup, {}, "age group", "年龄组", "26-30"},
          {"StartZone", kText, &R::StartZone, {}, "start zone", "起跑区域", "A1"},
          {"Email", kText, &R::Email, {}, "email", "电子邮箱", "runner@example.com"},
          {"ClothingSizes", kText, &R::ClothingSizes, {}, "clothing size", "服装尺码", "XL"},
          {"Window", kText, &R::Window, {}, "window", "领物窗口", "0"},
          {"IsPrint", kText, &R::IsPrint, {}, "Is Print", "打印状态", "0"},
          {"Age", kInt, &R::Age, {}, "age", {}, "18"},
          {"Type", kText, &R::Type, {}, "type", {}, "elite"},
          {"UserDefinedValue1", kText, &R::UserDefinedValue1},
          {"UserDefinedValue2", kText, &R::UserDefinedValue2},
          {"UserDefinedValue3", kText, &R::UserDefinedValue3},
          {"UserDefinedValue4", kText, &R::UserDefinedValue4},
          {"UserDefinedValue5", kText, &R::UserDefinedValue5},
          {"UserDefinedValue6", kText, &R::UserDefinedValue6},
          {"UserDefinedValue7", kText, &R::UserDefinedValue7},
          {"UserDefinedValue8", kText, &R::UserDefinedValue8},
          {"UserDefinedValue9", kText, &R::UserDefinedValue9},
          {"UserDefinedValue10", kText, &R::UserDefinedValue10},
          {"UserDefinedValue11", kText, &R::UserDefinedValue11},
          {"UserDefinedValue12", kText, &R::UserDefinedValue12},
          {"UserDefinedValue13", kText, &R::UserDefinedValue13},
          {"UserDefinedValue14", kText, &R::UserDefinedValue14},
          {"UserDefinedValue15", kText, &R::UserDefinedValue15},
          {"UserDefinedValue16", kText, &R::UserDefinedValue16},
          {"UserDefinedValue17", kText, &R::UserDefinedValue17},
          {"UserDefinedValue18", kText, &R::UserDefinedValue18},
          {"UserDefinedValue19", kText, &R::UserDefinedValue19},
          {"UserDefinedValue20", kText, &R::UserDefinedValue20},
      },
      // Lists give the contests in the order they first come; this index
      // finds them without reading the table.
      {{"idx_participant_models_contest", "contest", false}});
  return table;
}

// ChipCode has no constraint, so the same chip can be stored again at each read.
const Table<ChipCheckRecordModel>& ChipCheckRecordModel::table() {
  using R = ChipCheckRecordModel;
  static const Table<R> table = makeTable<R>("chip_check_record_models", "ChipCheckRecordModel",
                                             {{"ChipCode", kText, &R::ChipCode}});
  return table;
}

// Both times are stored as text through formatStored, and a text that cannot be parsed reads back
// as the zero time instead of failing the row. An Rssi or Port of 0 is written by an insert but
// skipped by an update, because fieldIsSet takes 0 for no value.
const Table<ChipData>& ChipData::table() {
  using R = ChipData;
  static const Table<R> table = makeTable<R>("chip_data", "ChipData",
                                             {
                                                 {"ChipCode", kText, &R::ChipCode},
                                                 {"TimeStamp", kTime, &R::TimeStamp},
                                                 {"Rssi", kInt, &R::Rssi},
                                                 {"Port", kInt, &R::Port},
                                                 {"MachineId", kText, &R::MachineId},
                                                 {"MachineType", kText, &R::MachineType},
                                                 {"SourceType", kText, &R::SourceType},
                                                 {"SocketGetTime", kTime, &R::SocketGetTime},
                                                 {"DeviceIp", kText, &R::DeviceIp},
                                             });
  return table;
}

const Table<DistributeData>& DistributeData::table() {
  using R = DistributeData;
  static const Table<R> table =
      makeTable<R>("distribute_data", "DistributeData",
                   {
                       {"UUID", kind::Uuid{}, &R::UUID},
                       {"Name", kText, &R::Name, {}, "name", "姓名"},
                       {"Gender", kText, &R::Gender, {}, "gender", "性别"},
                       {"Contest", kText, &R::Contest, {}, "contest", "项目"},
                       {"Bib", kText, &R::Bib, {}, "bib", "参赛号"},
                       {"IdCode", kText, &R::IdCode, {}, "ID Code", "证件号"},
                       {"RepresentativeName",
                        kText,
                        &R::RepresentativeName,
                        {},
                        "Representative Name",
                        "代领人姓名"},
                       {"RepresentativeIdCode",
                        kText,
                        &R::RepresentativeIdCode,
                        {},
                        "Representative IdCode",
                        "代领人证件号"},
                       {"RepresentativePhone",
                        kText,
                        &R::RepresentativePhone,
                        {},
                        "Representative Phone",
                        "代领人手机号"},
                       {"PrintTime", kText, &R::PrintTime, {}, "PrintTime", "打印时间"},
                       {"Station", kText, &R::Station},
                       {"Again", kText, &R::Again},
                       {"PlatformPending", kText, &R::PlatformPending},
                       {"HostPending", kText, &R::HostPending},
                   },
                   {{"idx_distribute_data_uuid", "uuid", true},
                    {"idx_distribute_data_bib", "bib", false},
                    {"idx_distribute_data_platform_pending", "platform_pending", false},
                    {"idx_distribute_data_host_pending", "host_pending", false}});
  return table;
}

// Nothing here makes Name and Category unique, so the table accepts several rows with the same
// pair. An update through updateLiveRows cannot clear a Value: an empty text counts as not set and
// the stored one stays.
const Table<Setting>& Setting::table() {
  using R = Setting;
  static const Table<R> table = makeTable<R>("settings", "Setting",
                                             {
                                                 {"Name", kText, &R::Name},
                                                 {"Category", kText, &R::Category},
                                                 {"Description", kText, &R::Description},
                                                 {"Value", kText, &R::Value},
                                             });
  return table;
}

// FileBody is Bytes, so it is bound as a blob and an empty body is stored as NULL, unlike an empty
// text. FileName is unique over the whole table, so a row marked deleted still holds its name
// against a new insert.
const Table<FileResources>& FileResources::table() {
  using R = FileResources;
  static const Table<R> table = makeTable<R>("file_resources", "FileResources",
                                             {
                                                 {"Name", kText, &R::Name},
                                                 {"Description", kText, &R::Description},
                                                 {"Category", kText, &R::Category},
                                                 {"FileName", kText, &R::FileName, "UNIQUE"},
                                                 {"FilePath", kText, &R::FilePath},
                                                 {"FileBody", kind::Bytes{}, &R::FileBody},
                                             });
  return table;
}

// The port fields are text here, while ChipData keeps its Port as an integer. Sorting on them in
// SQL therefore goes by character: 10000 comes before 9000.
const Table<SocketGetCmd>& SocketGetCmd::table() {
  using R = SocketGetCmd;
  static const Table<R> table = makeTable<R>("socket_get_cmds", "SocketGetCmd",
                                             {
                                                 {"MachineId", kText, &R::MachineId},
                                                 {"Cmd", kText, &R::Cmd},
                                                 {"CmdSN", kText, &R::CmdSN},
                                                 {"Param1", kText, &R::Param1},
                                                 {"Param2", kText, &R::Param2},
                                                 {"Param3", kText, &R::Param3},
                                                 {"Param4", kText, &R::Param4},
                                                 {"Param5", kText, &R::Param5},
                                                 {"Param6", kText, &R::Param6},
                                                 {"Param7", kText, &R::Param7},
                                                 {"Param8", kText, &R::Param8},
                                                 {"Param9", kText, &R::Param9},
                                                 {"SourceType", kText, &R::SourceType},
                                                 {"SocketGetTime", kTime, &R::SocketGetTime},
                                                 {"DeviceIp", kText, &R::DeviceIp},
                                                 {"PcLocalPort", kText, &R::PcLocalPort},
                                                 {"DevicePort", kText, &R::DevicePort},
                                             });
  return table;
}

// Results does not derive from BaseModel and has no ID, so insertRecords leaves out stamping and
// id assignment at compile time, and createSql writes no primary key. The live-row functions name
// deleted_at and do not fit this table. A time that was not reached would be stored as the text of
// the zero time, not as NULL.
const Table<Results>& Results::table() {
  using R = Results;
  static const Table<R> table = makeTable<R>("results", "Results",
                                             {
                                                 {"Bib", kText, &R::Bib, "UNIQUE"},
                                                 {"StartDateTimeGun", kTime, &R::StartDateTimeGun},
                                                 {"StartDateTimeNet", kTime, &R::StartDateTimeNet},
                                                 {"FinishDateTime", kTime, &R::FinishDateTime},
                                                 {"CP1", kTime, &R::CP1},
                                                 {"CP2", kTime, &R::CP2},
                                                 {"CP3", kTime, &R::CP3},
                                                 {"CP4", kTime, &R::CP4},
                                                 {"CP5", kTime, &R::CP5},
                                                 {"CP6", kTime, &R::CP6},
                                                 {"CP7", kTime, &R::CP7},
                                                 {"CP8", kTime, &R::CP8},
                                                 {"CP9", kTime, &R::CP9},
                                                 {"CP10", kTime, &R::CP10},
                                                 {"CP11", kTime, &R::CP11},
                                                 {"CP12", kTime, &R::CP12},
                                                 {"CP13", kTime, &R::CP13},
                                                 {"CP14", kTime, &R::CP14},
                                                 {"CP15", kTime, &R::CP15},
                                                 {"CP16", kTime, &R::CP16},
                                                 {"CP17", kTime, &R::CP17},
                                                 {"CP18", kTime, &R::CP18},
                                                 {"CP19", kTime, &R::CP19},
                                                 {"CP20", kTime, &R::CP20},
                                                 {"CP_More", kText, &R::CP_More},
                                                 {"TotalRankNet", kInt, &R::TotalRankNet},
                                                 {"GenderRankNet", kInt, &R::GenderRankNet},
                                                 {"TeamRankNet", kInt, &R::TeamRankNet},
                                                 {"AgeGroupRankNet", kInt, &R::AgeGroupRankNet},
                                                 {"TotalRankGun", kInt, &R::TotalRankGun},
                                                 {"GenderRankGun", kInt, &R::GenderRankGun},
                                                 {"TeamRankGun", kInt, &R::TeamRankGun},
                                                 {"AgeGroupRankGun", kInt, &R::AgeGroupRankGun},
                                             });
  return table;
}

// Lowers ASCII capitals and puts an underscore before a capital that starts a word; other bytes
// are copied unchanged. DeviceIp gives device_ip, CmdSN gives cmd_sn, and CP10 gives cp10, as
// digits start no word. The column names in the index lists above follow the same form.
std::string columnNameOf(std::string_view fieldName) {
  std::string out;
  for (size_t i = 0; i < fieldName.size(); ++i) {
    char c = fieldName[i];
    bool upper = c >= 'A' && c <= 'Z';
    // Each pass appends at least one character, so out is not empty once i is above 0 and back()
    // may be read. The underscore test prevents doubling: in CP_More the M follows a copied
    // underscore, which gives cp_more.
    if (upper && i > 0 && out.back() != '_') {
      char prev = fieldName[i - 1];
      bool prevLowerOrDigit = (prev >= 'a' && prev <= 'z') || (prev >= '0' && prev <= '9');
      // Within a run of capitals, only one followed by a small letter starts a word. In a name
      // like CPMore, P stays joined because M follows, while M is split off because o follows,
      // giving cp_more. The last D of UUID has no next letter, so the result is uuid.
      bool nextLower =
          i + 1 < fieldName.size() && fieldName[i + 1] >= 'a' && fieldName[i + 1] <= 'z';
      bool prevUpper = prev >= 'A' && prev <= 'Z';
      if (prevLowerOrDigit || (prevUpper && nextLower)) out.push_back('_');
    }
    out.push_back(upper ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

}  // namespace tf

// The eight records of the event file. Field order is the order of the
// columns and of the JSON keys.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "model/record.h"
#include "util/error.h"
#include "util/time.h"

namespace tf {

// A race participant; the vocabulary annotations (key, Chinese title, sample)
// drive the spreadsheet template, import and export.
struct ParticipantModel : BaseModel {
  std::string Bib;
  std::string Name;
  std::string Gender;
  std::string Contest;
  std::string ChipCode;
  std::string IdType;
  std::string IdCode;
  std::string MobilePhone;
  std::string Nation;
  std::string City;
  std::string Team;
  std::string Birthday;
  std::string AgeGroup;
  std::string StartZone;
  std::string Email;
  std::string ClothingSizes;
  std::string Window;
  std::string IsPrint;
  int64_t Age = 0;
  std::string Type;
  std::string UserDefinedValue1;
  std::string UserDefinedValue2;
  std::string UserDefinedValue3;
  std::string UserDefinedValue4;
  std::string UserDefinedValue5;
  std::string UserDefinedValue6;
  std::string UserDefinedValue7;
  std::string UserDefinedValue8;
  std::string UserDefinedValue9;
  std::string UserDefinedValue10;
  std::string UserDefinedValue11;
  std::string UserDefinedValue12;
  std::string UserDefinedValue13;
  std::string UserDefinedValue14;
  std::string UserDefinedValue15;
  std::string UserDefinedValue16;
  std::string UserDefinedValue17;
  std::string UserDefinedValue18;
  std::string UserDefinedValue19;
  std::string UserDefinedValue20;

  static const Table<ParticipantModel>& table();

  // The vocabulary operations (participant_vocabulary.cpp).
  // Maps each value of the annotation "zk_key", "zk_key_chinese" or
  // "zk_sample" to the name of the field that carries it; fields without it
  // take no part, and any other annotation name gives an empty table.
  static std::map<std::string, std::string> getTagMap(std::string_view annotation);
  // The named field's value as text; Age as decimal digits. Empty for a name
  // that is no text or integer field.
  std::string getValue(std::string_view fieldName) const;
  // Stores the text in the named text field; any other name is ignored.
  void modify(std::string_view fieldName, std::string text);
  // The age from IdCode by the record rule (the birth date in characters 7
  // to 14 of an 18-byte number, "19" and characters 7 to 12 of a 15-byte
  // one, age 20 for other lengths), counted on the day `today`.
  Result<int64_t> CalculateAgeFromIDCard(const CivilDate& today = localToday()) const;
};

// One chip read at the chip-check desk.
struct ChipCheckRecordModel : BaseModel {
  std::string ChipCode;

  static const Table<ChipCheckRecordModel>& table();
};

// One chip read reported by a timing device.
struct ChipData : BaseModel {
  std::string ChipCode;
  Time TimeStamp;
  int64_t Rssi = 0;
  int64_t Port = 0;
  std::string MachineId;
  std::string MachineType;
  std::string SourceType;
  Time SocketGetTime;
  std::string DeviceIp;

  static const Table<ChipData>& table();
};

// One kit pick-up, shared between stations under its UUID.
struct DistributeData : BaseModel {
  std::string UUID;
  std::string Name;
  std::string Gender;
  std::string Contest;
  std::string Bib;
  std::string IdCode;
  std::string RepresentativeName;
  std::string RepresentativeIdCode;
  std::string RepresentativePhone;
  std::string PrintTime;  // local time of the pick-up, YYYY-MM-DD hh:mm:ss
  // The station that handed the kit out; empty in records of stations that
  // did not name themselves.
  std::string Station;
  // "1": a second ticket the operator asked for on purpose.
  std::string Again;
  // "1" while the platform is still to be told of this pick-up.
  std::string PlatformPending;
  // "1" on an extension station while its host has not taken this pick-up.
  std::string HostPending;

  static const Table<DistributeData>& table();

  // For each field in order, the value of its annotation ("zk_key",
  // "zk_key_chinese", "zk_sample") maps to the field's name; fields without
  // the annotation map from the empty text (the last of them wins).
  static std::map<std::string, std::string> getTagMap2(std::string_view annotation);
  // The text value of the named text field; empty for any other name.
  std::string getValue2(std::string_view fieldName) const;
};

struct Setting : BaseModel {
  std::string Name;
  std::string Category;
  std::string Description;
  std::string Value;

  static const Table<Setting>& table();
};

// A file kept inside the event file.
struct FileResources : BaseModel {
  std::string Name;
  std::string Description;
  std::string Category;
  std::string FileName;
  std::string FilePath;
  std::string FileBody;  // raw bytes

  static const Table<FileResources>& table();
};
using FileWithoutBody = FileResources;

// One message received from a timing device.
struct SocketGetCmd : BaseModel {
  std::string MachineId;
  std::string Cmd;
  std::string CmdSN;
  std::string Param1;
  std::string Param2;
  std::string Param3;
  std::string Param4;
  std::string Param5;
  std::string Param6;
  std::string Param7;
  std::string Param8;
  std::string Param9;
  std::string SourceType;
  Time SocketGetTime;
  std::string DeviceIp;
  std::string PcLocalPort;
  std::string DevicePort;

  static const Table<SocketGetCmd>& table();
};

// Race results; the table exists in every event file, nothing reads or
// writes its rows.
struct Results {
  std::string Bib;
  Time StartDateTimeGun;
  Time StartDateTimeNet;
  Time FinishDateTime;
  Time CP1;
  Time CP2;
  Time CP3;
  Time CP4;
  Time CP5;
  Time CP6;
  Time CP7;
  Time CP8;
  Time CP9;
  Time CP10;
  Time CP11;
  Time CP12;
  Time CP13;
  Time CP14;
  Time CP15;
  Time CP16;
  Time CP17;
  Time CP18;
  Time CP19;
  Time CP20;
  std::string CP_More;
  int64_t TotalRankNet = 0;
  int64_t GenderRankNet = 0;
  int64_t TeamRankNet = 0;
  int64_t AgeGroupRankNet = 0;
  int64_t TotalRankGun = 0;
  int64_t GenderRankGun = 0;
  int64_t TeamRankGun = 0;
  int64_t AgeGroupRankGun = 0;

  static const Table<Results>& table();
};

}  // namespace tf

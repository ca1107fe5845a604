// Records of the event file and the one field table that drives everything
// done with them: their JSON form, their columns, reading rows, inserts and
// updates. A record is a plain struct; its static table() lists its fields in
// declaration order with their column, kind and vocabulary annotations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "util/time.h"

namespace tf {

// The four fields every table but results starts with.
struct BaseModel {
  uint64_t ID = 0;
  Time CreatedAt;
  Time UpdatedAt;
  std::optional<Time> DeletedAt;
};

enum class FieldKind {
  kId,         // uint64_t, the primary key
  kText,       // std::string, stored as text
  kUuid,       // std::string holding the hyphenated lower-case text
  kInt,        // int64_t
  kTime,       // Time
  kDeletedAt,  // std::optional<Time>, null for a live row
  kBytes,      // std::string of raw bytes, stored as a blob, base64 in JSON
};

template <class R>
struct Field {
  using Member = std::variant<uint64_t R::*, std::string R::*, int64_t R::*, Time R::*,
                              std::optional<Time> R::*>;
  std::string name;    // field name and JSON key: "IdCode"
  std::string column;  // column name: "id_code"
  FieldKind kind;
  Member member;
  std::string_view constraint;  // "" or "UNIQUE"
  // Vocabulary annotations of participant fields; empty where a field has none.
  std::string_view key;      // zk_key
  std::string_view chinese;  // zk_key_chinese
  std::string_view sample;   // zk_sample
};

struct IndexDef {
  std::string name;
  std::string column;
  bool unique;
};

template <class R>
struct Table {
  std::string_view name;      // "participant_models"
  std::string_view typeName;  // "ParticipantModel", for messages
  bool hasBase;               // base fields and PRIMARY KEY (id)
  std::vector<Field<R>> fields;
  std::vector<IndexDef> indexes;
  std::string columnList;  // "id, created_at, ..." in field order

  const Field<R>* byName(std::string_view fieldName) const {
    for (const auto& f : fields)
      if (f.name == fieldName) return &f;
    return nullptr;
  }
  // The position of the named field, and so of its column in a selection of
  // columnList; -1 when there is none.
  int indexOf(std::string_view fieldName) const {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].name == fieldName) return static_cast<int>(i);
    return -1;
  }
  const Field<R>* byColumn(std::string_view column) const {
    for (const auto& f : fields)
      if (f.column == column) return &f;
    return nullptr;
  }
};

// The column name of a field: lower case, with an underscore before each inner
// capital that starts a new word ("IdCode" id_code, "CmdSN" cmd_sn, "CP_More"
// cp_more, "UUID" uuid, "UserDefinedValue10" user_defined_value10).
std::string columnNameOf(std::string_view fieldName);

// Builds the field list of a table from entries of name and member.
template <class R>
struct FieldSpec {
  std::string_view name;
  FieldKind kind;
  typename Field<R>::Member member;
  std::string_view constraint = {};
  std::string_view key = {};
  std::string_view chinese = {};
  std::string_view sample = {};
};

template <class R>
Table<R> makeTable(std::string_view name, std::string_view typeName,
                   std::vector<FieldSpec<R>> specs, std::vector<IndexDef> extraIndexes = {}) {
  constexpr bool kHasBase = std::is_base_of_v<BaseModel, R>;
  Table<R> table{name, typeName, kHasBase, {}, {}, {}};
  if constexpr (kHasBase) {
    table.fields.push_back({"ID", "id", FieldKind::kId, &R::ID, {}, {}, {}, {}});
    table.fields.push_back(
        {"CreatedAt", "created_at", FieldKind::kTime, &R::CreatedAt, {}, {}, {}, {}});
    table.fields.push_back(
        {"UpdatedAt", "updated_at", FieldKind::kTime, &R::UpdatedAt, {}, {}, {}, {}});
    table.fields.push_back(
        {"DeletedAt", "deleted_at", FieldKind::kDeletedAt, &R::DeletedAt, {}, {}, {}, {}});
    table.indexes.push_back({"idx_" + std::string(name) + "_deleted_at", "deleted_at", false});
  }
  for (const auto& s : specs)
    table.fields.push_back({std::string(s.name), columnNameOf(s.name), s.kind, s.member,
                            s.constraint, s.key, s.chinese, s.sample});
  for (auto& index : extraIndexes) table.indexes.push_back(std::move(index));
  for (const auto& f : table.fields) {
    if (!table.columnList.empty()) table.columnList.append(", ");
    table.columnList.append(f.column);
  }
  return table;
}

}  // namespace tf

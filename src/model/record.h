// Records of the event file and the one field table that drives everything
// done with them: their JSON form, their columns, reading rows, inserts and
// updates. A record is a plain struct; its static table() lists its fields in
// declaration order with their column, kind (with the member) and vocabulary
// annotations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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

// The kinds of field, each a type of its own: code over the fields is one
// visitor (visitField, visitKind) with an overload for each kind, so that a
// kind is added in one place and a visitor that misses it does not compile.
namespace kind {
struct Id {};         // uint64_t, the primary key
struct Text {};       // std::string, stored as text
struct Uuid {};       // std::string holding the hyphenated lower-case text
struct Int {};        // int64_t
struct DateTime {};   // Time
struct DeletedAt {};  // std::optional<Time>, null for a live row
struct Bytes {};      // std::string of raw bytes, stored as a blob, base64 in JSON
}  // namespace kind

// A member of record R of C++ type T that is a field of kind K.
template <class R, class K, class T>
struct MemberOf {
  using Kind = K;
  T R::*pointer;
};

// Every kind of field with the type of its member.
template <class R>
using FieldMember =
    std::variant<MemberOf<R, kind::Id, uint64_t>, MemberOf<R, kind::Text, std::string>,
                 MemberOf<R, kind::Uuid, std::string>, MemberOf<R, kind::Int, int64_t>,
                 MemberOf<R, kind::DateTime, Time>,
                 MemberOf<R, kind::DeletedAt, std::optional<Time>>,
                 MemberOf<R, kind::Bytes, std::string>>;

template <class R>
struct Field {
  std::string name;    // field name and JSON key: "IdCode"
  std::string column;  // column name: "id_code"
  FieldMember<R> member;
  std::string_view constraint;  // "" or "UNIQUE"
  // Vocabulary annotations of participant fields; empty where a field has none.
  std::string_view key;      // zk_key
  std::string_view chinese;  // zk_key_chinese
  std::string_view sample;   // zk_sample
};

namespace detail {
// Calls f with the alternative the member holds. The visits run for every
// field of every row of a list, so the choice is a switch kept inline at
// the caller, one case per kind.
template <class R, class F>
[[gnu::always_inline]] inline decltype(auto) withMember(const FieldMember<R>& member, F& f) {
  static_assert(std::variant_size_v<FieldMember<R>> == 7, "a case for each kind");
  switch (member.index()) {
    case 0:
      return f(*std::get_if<0>(&member));
    case 1:
      return f(*std::get_if<1>(&member));
    case 2:
      return f(*std::get_if<2>(&member));
    case 3:
      return f(*std::get_if<3>(&member));
    case 4:
      return f(*std::get_if<4>(&member));
    case 5:
      return f(*std::get_if<5>(&member));
    default:
      return f(*std::get_if<6>(&member));
  }
}
}  // namespace detail

// Calls visit(kind, member) with the field's kind (kind::Text{}, ...) and the
// record's member that is the field, const where the record is. Every
// overload gives the same type.
template <class R, class Record, class Visitor>
requires std::is_same_v<std::remove_const_t<Record>, R>
[[gnu::always_inline]] inline decltype(auto) visitField(Record& record, const Field<R>& f,
                                                        Visitor&& visit) {
  auto call = [&](const auto& m) -> decltype(auto) {
    return visit(typename std::remove_cvref_t<decltype(m)>::Kind{}, record.*m.pointer);
  };
  return detail::withMember(f.member, call);
}

// Calls visit(kind) with the kind alone.
template <class R, class Visitor>
[[gnu::always_inline]] inline decltype(auto) visitKind(const FieldMember<R>& member,
                                                       Visitor&& visit) {
  auto call = [&](const auto& m) -> decltype(auto) {
    return visit(typename std::remove_cvref_t<decltype(m)>::Kind{});
  };
  return detail::withMember(member, call);
}
template <class R, class Visitor>
[[gnu::always_inline]] inline decltype(auto) visitKind(const Field<R>& f, Visitor&& visit) {
  return visitKind(f.member, std::forward<Visitor>(visit));
}

// Whether the field is of kind K.
template <class K, class R>
bool isKind(const Field<R>& f) {
  return visitKind(f, [](auto k) { return std::is_same_v<decltype(k), K>; });
}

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

// Builds the field list of a table from entries of name, kind and member:
// {"Age", kind::Int{}, &R::Age}. A kind that does not go with the member's
// type does not compile.
template <class R>
struct FieldSpec {
  template <class K, class T>
  FieldSpec(std::string_view name, K, T R::*member, std::string_view constraint = {},
            std::string_view key = {}, std::string_view chinese = {}, std::string_view sample = {})
      : name(name),
        member(MemberOf<R, K, T>{member}),
        constraint(constraint),
        key(key),
        chinese(chinese),
        sample(sample) {}

  std::string_view name;
  FieldMember<R> member;
  std::string_view constraint;
  std::string_view key;
  std::string_view chinese;
  std::string_view sample;
};

template <class R>
Table<R> makeTable(std::string_view name, std::string_view typeName,
                   std::vector<FieldSpec<R>> specs, std::vector<IndexDef> extraIndexes = {}) {
  constexpr bool kHasBase = std::is_base_of_v<BaseModel, R>;
  Table<R> table{name, typeName, kHasBase, {}, {}, {}};
  if constexpr (kHasBase) {
    table.fields.push_back({"ID", "id", MemberOf<R, kind::Id, uint64_t>{&R::ID}, {}, {}, {}, {}});
    table.fields.push_back({"CreatedAt",
                            "created_at",
                            MemberOf<R, kind::DateTime, Time>{&R::CreatedAt},
                            {},
                            {},
                            {},
                            {}});
    table.fields.push_back({"UpdatedAt",
                            "updated_at",
                            MemberOf<R, kind::DateTime, Time>{&R::UpdatedAt},
                            {},
                            {},
                            {},
                            {}});
    table.fields.push_back({"DeletedAt",
                            "deleted_at",
                            MemberOf<R, kind::DeletedAt, std::optional<Time>>{&R::DeletedAt},
                            {},
                            {},
                            {},
                            {}});
    table.indexes.push_back({"idx_" + std::string(name) + "_deleted_at", "deleted_at", false});
  }
  for (const auto& s : specs)
    table.fields.push_back({std::string(s.name), columnNameOf(s.name), s.member, s.constraint,
                            s.key, s.chinese, s.sample});
  for (auto& index : extraIndexes) table.indexes.push_back(std::move(index));
  for (const auto& f : table.fields) {
    if (!table.columnList.empty()) table.columnList.append(", ");
    table.columnList.append(f.column);
  }
  return table;
}

}  // namespace tf

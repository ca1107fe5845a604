// The JSON form of records: written straight into a string in field order,
// read from a parsed body with keys matched without regard to letter case.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.h"
#include "util/codec.h"
#include "util/error.h"
#include "util/json_text.h"
#include "util/overloaded.h"
#include "util/strings.h"
#include "util/time.h"

namespace tf {

// The zero UUID, written for a record whose UUID was never set.
inline constexpr std::string_view kZeroUuid = "00000000-0000-0000-0000-000000000000";

// Parses a request body. An empty body (or white space only) fails with
// "EOF"; anything else that is no JSON with the reader's message.
Result<nlohmann::json> parseJsonBody(std::string_view body);

// Normalises a UUID text (hyphenated, braced, "urn:uuid:" or 32 digits) to
// the 36-character lower-case form.
Result<std::string> normaliseUuid(std::string_view text);

namespace detail {
// Each field's key as written before its value: "\"Name\":", the first
// without and every other with a leading comma.
template <class R>
const std::vector<std::string>& jsonKeyPrefixes() {
  static const std::vector<std::string> prefixes = [] {
    std::vector<std::string> out;
    for (const auto& f : R::table().fields) {
      std::string prefix(out.empty() ? "" : ",");
      appendJsonString(prefix, f.name);
      prefix.push_back(':');
      out.push_back(std::move(prefix));
    }
    return out;
  }();
  return prefixes;
}
}  // namespace detail

// The JSON form of each kind of value, shared by records and rows.
inline void appendUuidJson(std::string& out, std::string_view uuid) {
  appendJsonString(out, uuid.empty() ? kZeroUuid : uuid);
}
inline void appendBytesJson(std::string& out, std::string_view bytes) {
  if (bytes.empty())
    out.append("null");
  else
    appendJsonString(out, base64Encode(bytes));
}
inline void appendTimeJson(std::string& out, const Time& time) {
  // A time's text needs no escapes.
  out.push_back('"');
  appendRfc3339(out, time);
  out.push_back('"');
}
inline void appendDeletedAtJson(std::string& out, const std::optional<Time>& deleted) {
  if (deleted)
    appendTimeJson(out, *deleted);
  else
    out.append("null");
}

template <class R>
void appendRecordJson(std::string& out, const R& record) {
  out.push_back('{');
  const auto& prefixes = detail::jsonKeyPrefixes<R>();
  size_t index = 0;
  for (const auto& f : R::table().fields) {
    out.append(prefixes[index++]);
    visitField(record, f,
               overloaded{
                   [&](kind::Id, uint64_t id) { appendJsonUint(out, id); },
                   [&](kind::Text, const std::string& text) { appendJsonString(out, text); },
                   [&](kind::Uuid, const std::string& uuid) { appendUuidJson(out, uuid); },
                   [&](kind::Bytes, const std::string& bytes) { appendBytesJson(out, bytes); },
                   [&](kind::Int, int64_t number) { appendJsonInt(out, number); },
                   [&](kind::DateTime, const Time& time) { appendTimeJson(out, time); },
                   [&](kind::DeletedAt, const std::optional<Time>& deleted) {
                     appendDeletedAtJson(out, deleted);
                   },
               });
  }
  out.push_back('}');
}

// Writes a list as a JSON array; an empty list as null when nullWhenEmpty.
template <class R>
void appendRecordListJson(std::string& out, const std::vector<R>& records, bool nullWhenEmpty) {
  if (records.empty() && nullWhenEmpty) {
    out.append("null");
    return;
  }
  out.push_back('[');
  for (size_t i = 0; i < records.size(); ++i) {
    if (i) out.push_back(',');
    appendRecordJson(out, records[i]);
  }
  out.push_back(']');
}

template <class R>
std::string recordListJson(const std::vector<R>& records, bool nullWhenEmpty) {
  std::string out;
  appendRecordListJson(out, records, nullWhenEmpty);
  return out;
}

template <class R>
std::string recordJson(const R& record) {
  std::string out;
  appendRecordJson(out, record);
  return out;
}

namespace detail {
std::string jsonTypeName(const nlohmann::json& value);
Error wrongType(const nlohmann::json& value, std::string_view typeName, std::string_view field,
                std::string_view fieldType);
}  // namespace detail

// Finds the field a JSON key names: its name exactly, or else the first
// whose name matches without regard to letter case.
template <class R>
const Field<R>* fieldForKey(std::string_view key) {
  const Field<R>* loose = nullptr;
  for (const auto& f : R::table().fields) {
    if (f.name == key) return &f;
    if (!loose && equalsIgnoreCaseAscii(f.name, key)) loose = &f;
  }
  return loose;
}

// Stores a JSON value (not null) in one field of the record; a value of the
// wrong type fails with a message naming the field.
template <class R>
Result<void> setFieldFromJson(R& record, const Field<R>& f, const nlohmann::json& value) {
  auto wrongType = [&](std::string_view fieldType) -> Result<void> {
    return std::unexpected(detail::wrongType(value, R::table().typeName, f.name, fieldType));
  };
  auto readTime = [&](auto& field) -> Result<void> {
    if (!value.is_string()) return wrongType("time");
    const auto& text = value.template get_ref<const std::string&>();
    auto time = parseRfc3339(text);
    if (!time) return fail("json: cannot parse " + jsonString(text) + " as an RFC 3339 time");
    field = *time;
    return {};
  };
  return visitField(
      record, f,
      overloaded{
          [&](kind::Id, uint64_t& id) -> Result<void> {
            // The database keeps IDs as signed 64-bit integers.
            if (!value.is_number_unsigned()) return wrongType("unsigned integer");
            if (value.template get<uint64_t>() > uint64_t{INT64_MAX})
              return wrongType("unsigned integer up to 9223372036854775807");
            id = value.template get<uint64_t>();
            return {};
          },
          [&](kind::Int, int64_t& number) -> Result<void> {
            if (!value.is_number_integer() ||
                (value.is_number_unsigned() &&
                 value.template get<uint64_t>() > uint64_t{INT64_MAX}))
              return wrongType("integer");
            number = value.template get<int64_t>();
            return {};
          },
          [&](kind::Text, std::string& text) -> Result<void> {
            if (!value.is_string()) return wrongType("string");
            text = value.template get<std::string>();
            return {};
          },
          [&](kind::Uuid, std::string& text) -> Result<void> {
            if (!value.is_string()) return wrongType("UUID");
            auto uuid = normaliseUuid(value.template get_ref<const std::string&>());
            if (!uuid) return std::unexpected(uuid.error());
            text = *uuid == kZeroUuid ? "" : *uuid;
            return {};
          },
          [&](kind::Bytes, std::string& field) -> Result<void> {
            if (!value.is_string()) return wrongType("base64 text");
            auto bytes = base64Decode(value.template get_ref<const std::string&>());
            if (!bytes) return std::unexpected(bytes.error());
            field = std::move(*bytes);
            return {};
          },
          [&](kind::DateTime, Time& time) { return readTime(time); },
          [&](kind::DeletedAt, std::optional<Time>& deleted) { return readTime(deleted); },
      });
}

// Stores a JSON text (a string's value) in one field as setFieldFromJson
// does, moving it into a text field without a copy.
template <class R>
Result<void> setFieldFromText(R& record, const Field<R>& f, std::string&& text) {
  if (isKind<kind::Text>(f)) {
    visitField(record, f,
               overloaded{[&](kind::Text, std::string& field) { field = std::move(text); },
                          [](auto, auto&) {}});
    return {};
  }
  return setFieldFromJson(record, f, nlohmann::json(std::move(text)));
}

// Reads a JSON object into a record. Keys match field names without regard
// to letter case; unknown keys are ignored; null leaves a field as it is; a
// value of the wrong type fails with a message naming the field.
template <class R>
Result<R> recordFromJson(const nlohmann::json& body) {
  if (!body.is_object())
    return std::unexpected(detail::wrongType(body, R::table().typeName, "", "object"));
  R record{};
  for (const auto& [key, value] : body.items()) {
    const Field<R>* field = fieldForKey<R>(key);
    if (!field || value.is_null()) continue;
    TF_TRY(setFieldFromJson(record, *field, value));
  }
  return record;
}

}  // namespace tf

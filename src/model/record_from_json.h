// Records read from JSON: from a parsed body, with keys matched without
// regard to letter case.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "model/record.h"
#include "model/record_json.h"
#include "util/codec.h"
#include "util/error.h"
#include "util/json_text.h"
#include "util/overloaded.h"
#include "util/strings.h"
#include "util/time.h"

namespace tf {

// Parses a request body. An empty body (or white space only) fails with
// "EOF"; anything else that is no JSON with the reader's message.
Result<nlohmann::json> parseJsonBody(std::string_view body);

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

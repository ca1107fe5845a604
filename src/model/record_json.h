// The JSON form of records, written straight into a string in field order.
// Reading records from JSON is in model/record_from_json.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.h"
#include "util/codec.h"
#include "util/error.h"
#include "util/json_text.h"
#include "util/overloaded.h"
#include "util/time.h"

namespace tf {

// The zero UUID, written for a record whose UUID was never set.
inline constexpr std::string_view kZeroUuid = "00000000-0000-0000-0000-000000000000";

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

}  // namespace tf

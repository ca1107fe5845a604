// Reaching the fields of a record by name or by a vocabulary annotation,
// driven by the record's field table: the text value of a field, storing a
// text into a field, and the table from an annotation's values to field names
// that the spreadsheet template, import and exports work from.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "model/record.h"
#include "util/json_text.h"
#include "util/overloaded.h"

namespace tf {

// The three vocabulary annotations of a field.
enum class Annotation { kKey, kChinese, kSample };

// "zk_key", "zk_key_chinese" or "zk_sample"; none for any other name.
inline std::optional<Annotation> annotationNamed(std::string_view name) {
  if (name == "zk_key") return Annotation::kKey;
  if (name == "zk_key_chinese") return Annotation::kChinese;
  if (name == "zk_sample") return Annotation::kSample;
  return std::nullopt;
}

template <class R>
std::string_view annotationOf(const Field<R>& f, Annotation annotation) {
  switch (annotation) {
    case Annotation::kKey:
      return f.key;
    case Annotation::kChinese:
      return f.chinese;
    case Annotation::kSample:
      return f.sample;
  }
  return {};
}

// Maps each value of the annotation to the name of the field that carries it,
// in field order (a value carried twice names the later field). Fields
// without the annotation take no part.
template <class R>
std::map<std::string, std::string> annotationTable(Annotation annotation) {
  std::map<std::string, std::string> table;
  for (const auto& f : R::table().fields) {
    std::string_view value = annotationOf(f, annotation);
    if (!value.empty()) table[std::string(value)] = f.name;
  }
  return table;
}

// Appends the text form of a text or integer field (decimal digits, "-" when
// negative); other kinds append nothing.
template <class R>
void appendFieldText(std::string& out, const R& record, const Field<R>& f) {
  visitField(record, f,
             overloaded{
                 [&](kind::Text, const std::string& text) { out.append(text); },
                 [&](kind::Uuid, const std::string& uuid) { out.append(uuid); },
                 [&](kind::Int, int64_t number) { appendJsonInt(out, number); },
                 [](auto, const auto&) {},
             });
}

template <class R>
std::string fieldText(const R& record, const Field<R>& f) {
  std::string out;
  appendFieldText(out, record, f);
  return out;
}

// The text of the field with that name; empty when the record has none.
template <class R>
std::string fieldTextByName(const R& record, std::string_view fieldName) {
  const auto* f = R::table().byName(fieldName);
  return f ? fieldText(record, *f) : std::string();
}

// Stores the text in a text field; a field of another kind is left alone.
template <class R>
void setFieldText(R& record, const Field<R>& f, std::string text) {
  visitField(record, f,
             overloaded{
                 [&](kind::Text, std::string& field) { field = std::move(text); },
                 [](auto, const auto&) {},
             });
}

}  // namespace tf

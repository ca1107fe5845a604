// Decoding a long JSON list of records as it is read, without building the
// document first: a participant list of a hundred thousand runners costs the
// records and not several times their size in a JSON tree. The list is the
// whole text, or the value of one key of the top-level object (an answer of
// another station: {"Participants": [...], "Result": true, ...}), whose
// "Result" and "Err" are kept as well; other keys are skipped.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record_json.h"

namespace tf {

template <class R>
struct DecodedList {
  std::vector<R> records;
  // Whether the list was there (not missing, not null).
  bool listFound = false;
  // The top-level object's "Result" and "Err", when given with those types.
  std::optional<bool> result;
  std::string err;
};

namespace detail {

template <class R>
class RecordListSax {
 public:
  using json = nlohmann::json;

  RecordListSax(std::string_view listKey, DecodedList<R>& out) : listKey_(listKey), out_(out) {}

  const std::optional<Error>& failure() const { return failure_; }

  bool null() { return scalar(json(nullptr)); }
  bool boolean(bool value) { return scalar(json(value)); }
  bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return scalar(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t&) {
    return scalar(json(value));
  }
  bool string(json::string_t& value) { return scalar(json(std::move(value))); }
  bool binary(json::binary_t&) { return scalar(json()); }

  bool start_object(std::size_t) { return container(json::object()); }
  bool start_array(std::size_t) { return container(json::array()); }
  bool end_object() { return end(); }
  bool end_array() { return end(); }

  bool key(json::string_t& key) {
    if (skipDepth_ > 0) return true;
    if (where_ == kOuter) pendingKey_ = key;
    if (where_ == kRecord) field_ = fieldForKey<R>(key);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    failure_ = Error{e.what()};
    return false;
  }

 private:
  enum Where { kTop, kOuter, kList, kRecord, kDone };

  bool stop(Error error) {
    failure_ = std::move(error);
    return false;
  }
  Error wrong(const json& value, std::string_view field, std::string_view type) const {
    return wrongType(value, R::table().typeName, field, type);
  }
  bool listValueHere() const {
    return (where_ == kTop && listKey_.empty()) || (where_ == kOuter && pendingKey_ == listKey_);
  }

  bool container(const json& sample) {
    if (skipDepth_ > 0) {
      ++skipDepth_;
      return true;
    }
    if (listValueHere()) {
      if (!sample.is_array()) return stop(wrong(sample, listKey_, "list"));
      out_.listFound = true;
      where_ = kList;
      return true;
    }
    switch (where_) {
      case kTop:
        if (!sample.is_object()) return stop(wrong(sample, "", "object"));
        where_ = kOuter;
        return true;
      case kOuter:
        skipDepth_ = 1;
        return true;
      case kList:
        if (!sample.is_object()) return stop(wrong(sample, "", "object"));
        out_.records.emplace_back();
        where_ = kRecord;
        return true;
      case kRecord:
        if (field_) return stop(wrong(sample, field_->name, "a plain value"));
        skipDepth_ = 1;
        return true;
      case kDone:
        return true;
    }
    return true;
  }

  bool end() {
    if (skipDepth_ > 0) {
      --skipDepth_;
      return true;
    }
    if (where_ == kRecord)
      where_ = kList;
    else if (where_ == kList)
      where_ = listKey_.empty() ? kDone : kOuter;
    else
      where_ = kDone;
    return true;
  }

  bool scalar(const json& value) {
    if (skipDepth_ > 0) return true;
    if (listValueHere()) {
      if (!value.is_null()) return stop(wrong(value, listKey_, "list"));
      return true;
    }
    switch (where_) {
      case kTop:
        return stop(wrong(value, "", listKey_.empty() ? "list" : "object"));
      case kOuter:
        if (pendingKey_ == "Result" && value.is_boolean()) out_.result = value.get<bool>();
        if (pendingKey_ == "Err" && value.is_string()) out_.err = value.get<std::string>();
        return true;
      case kList:
        if (!value.is_null()) return stop(wrong(value, "", "object"));
        return true;
      case kRecord:
        if (!field_ || value.is_null()) return true;
        if (auto set = setFieldFromJson(out_.records.back(), *field_, value); !set)
          return stop(set.error());
        return true;
      case kDone:
        return true;
    }
    return true;
  }

  std::string listKey_;
  DecodedList<R>& out_;
  Where where_ = kTop;
  int skipDepth_ = 0;
  std::string pendingKey_;
  const Field<R>* field_ = nullptr;
  std::optional<Error> failure_;
};

}  // namespace detail

// Decodes the list of records in `text`: the whole text when `listKey` is
// empty, else the value of that key of the top-level object. Fails with the
// JSON reader's message, or with a message naming the field whose value has
// the wrong type. An empty text fails with "EOF".
template <class R>
Result<DecodedList<R>> decodeRecordList(std::string_view text, std::string_view listKey) {
  DecodedList<R> out;
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return fail("EOF");
  detail::RecordListSax<R> sax(listKey, out);
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(text, &sax);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (!parsed) return std::unexpected(sax.failure().value_or(Error{"malformed JSON"}));
  return out;
}

}  // namespace tf

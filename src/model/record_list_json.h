// Decoding a long JSON list of records as it is read, without building the
// document first: a participant list of a hundred thousand runners costs the
// records and not several times their size in a JSON tree. The list is the
// whole text, or the value of one key of the top-level object (an answer of
// another station: {"Participants": [...], "Result": true, ...}), whose
// "Result" and "Err" are kept as well; other keys are skipped.
//
// What comes from a peer is bounded as it is decoded: the number of records
// and the length of each field (ListLimits). The records may be handed on in
// batches as they come (ListDecoding::onBatch), so that memory holds one
// batch and not the list. The text is read from memory or from a stream (an
// answer still arriving, through a TextPipe).
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record_from_json.h"

namespace tf {

template <class R>
struct DecodedList {
  // The records decoded and not handed to a batch.
  std::vector<R> records;
  // How many records the list held.
  size_t count = 0;
  // Whether the list was there (not missing, not null).
  bool listFound = false;
  // The top-level object's "Result" and "Err", when given with those types.
  std::optional<bool> result;
  std::string err;
};

// Bounds on a list from a peer, each refused with a message that says it:
// how many records it may hold, how long each text or UUID field may be as
// received, and how long each byte field may be once decoded.
struct ListLimits {
  size_t records = SIZE_MAX;
  size_t textBytes = SIZE_MAX;
  size_t byteFieldBytes = SIZE_MAX;
};

// How a list is decoded: where it is, its bounds, and where its records go.
template <class R>
struct ListDecoding {
  // The key of the top-level object that holds the list; empty: the whole
  // text is the list.
  std::string_view listKey = {};
  ListLimits limits = {};
  // When set, called with the records decoded so far each time `batchSize`
  // of them are ready, and with the rest at the end; the list is emptied
  // after each call. A failure stops the decoding and is its outcome.
  std::function<Result<void>(std::vector<R>&)> onBatch = nullptr;
  size_t batchSize = 1000;
};

namespace detail {

template <class R>
class RecordListSax {
 public:
  using json = nlohmann::json;

  RecordListSax(const ListDecoding<R>& how, DecodedList<R>& out) : how_(how), out_(out) {}

  const std::optional<Error>& failure() const { return failure_; }

  // The records of a last, short batch, handed on when the text ended well.
  Result<void> finish() {
    if (how_.onBatch && !out_.records.empty()) return handOn();
    return {};
  }

  bool null() { return scalar(json(nullptr)); }
  bool boolean(bool value) { return scalar(json(value)); }
  bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return scalar(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t&) {
    return scalar(json(value));
  }
  bool string(json::string_t& value) {
    // Texts of a record go into its fields without a JSON value between.
    if (skipDepth_ == 0 && where_ == kRecord) {
      if (!field_) return true;
      if (auto set = setText(std::move(value)); !set) return stop(set.error());
      return true;
    }
    return scalar(json(std::move(value)));
  }
  bool binary(json::binary_t&) { return scalar(json()); }

  bool start_object(std::size_t) { return container(json::object()); }
  bool start_array(std::size_t) { return container(json::array()); }
  bool end_object() { return end(); }
  bool end_array() { return end(); }

  bool key(json::string_t& key) {
    if (skipDepth_ > 0) return true;
    if (where_ == kOuter) pendingKey_ = key;
    if (where_ == kRecord) field_ = nextField(key);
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
    return (where_ == kTop && how_.listKey.empty()) ||
           (where_ == kOuter && pendingKey_ == how_.listKey);
  }

  // The field a key names. Keys mostly come in field order (a list written
  // by another station), so the field after the last one is tried first.
  const Field<R>* nextField(std::string_view key) {
    const auto& fields = R::table().fields;
    if (nextIndex_ < fields.size() && fields[nextIndex_].name == key) return &fields[nextIndex_++];
    const Field<R>* found = fieldForKey<R>(key);
    if (found) nextIndex_ = static_cast<size_t>(found - fields.data()) + 1;
    return found;
  }

  Result<void> tooLong(size_t limit) const {
    return fail(std::string(R::table().typeName) + "." + field_->name + " is longer than " +
                std::to_string(limit) + " bytes");
  }

  Result<void> setText(std::string&& text) {
    const bool bytes = isKind<kind::Bytes>(*field_);
    if (!bytes && text.size() > how_.limits.textBytes) return tooLong(how_.limits.textBytes);
    // Base64 of n bytes is 4 characters for every 3 bytes or part of them.
    if (bytes && how_.limits.byteFieldBytes != SIZE_MAX &&
        text.size() / 4 * 3 > how_.limits.byteFieldBytes + 2)
      return tooLong(how_.limits.byteFieldBytes);
    TF_TRY(setFieldFromText(out_.records.back(), *field_, std::move(text)));
    return {};
  }

  Result<void> handOn() {
    auto handed = how_.onBatch(out_.records);
    out_.records.clear();
    return handed;
  }

  bool container(const json& sample) {
    if (skipDepth_ > 0) {
      ++skipDepth_;
      return true;
    }
    if (listValueHere()) {
      if (!sample.is_array()) return stop(wrong(sample, how_.listKey, "list"));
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
        if (out_.count >= how_.limits.records)
          return stop(Error{"the list holds more than " + std::to_string(how_.limits.records) +
                            " " + std::string(R::table().typeName) + " records"});
        if (how_.onBatch && out_.records.size() >= how_.batchSize) {
          if (auto handed = handOn(); !handed) return stop(handed.error());
        }
        ++out_.count;
        out_.records.emplace_back();
        nextIndex_ = 0;
        field_ = nullptr;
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
      where_ = how_.listKey.empty() ? kDone : kOuter;
    else
      where_ = kDone;
    return true;
  }

  bool scalar(const json& value) {
    if (skipDepth_ > 0) return true;
    if (listValueHere()) {
      if (!value.is_null()) return stop(wrong(value, how_.listKey, "list"));
      return true;
    }
    switch (where_) {
      case kTop:
        return stop(wrong(value, "", how_.listKey.empty() ? "list" : "object"));
      case kOuter:
        if (pendingKey_ == "Result" && value.is_boolean()) out_.result = value.get<bool>();
        if (pendingKey_ == "Err" && value.is_string()) {
          // Only the start of a peer's message is kept.
          out_.err = value.get_ref<const std::string&>().substr(0, 500);
        }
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

  const ListDecoding<R>& how_;
  DecodedList<R>& out_;
  Where where_ = kTop;
  int skipDepth_ = 0;
  std::string pendingKey_;
  const Field<R>* field_ = nullptr;
  size_t nextIndex_ = 0;
  std::optional<Error> failure_;
};

// The characters JSON takes as white space between its tokens.
inline constexpr std::string_view kJsonSpace = " \t\r\n";

// Runs the decoder over `input` (a text or a stream), as nlohmann's
// sax_parse reads it.
template <class R, class Input>
Result<DecodedList<R>> decodeRecordListFrom(Input&& input, const ListDecoding<R>& how) {
  DecodedList<R> out;
  RecordListSax<R> sax(how, out);
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(std::forward<Input>(input), &sax);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (!parsed) return std::unexpected(sax.failure().value_or(Error{"malformed JSON"}));
  TF_TRY(sax.finish());
  return out;
}

}  // namespace detail

// Decodes the list of records in `text`. Fails with the JSON reader's
// message, with a message naming the field whose value has the wrong type
// or is too long, or when the list holds too many records. An empty text
// fails with "EOF".
// Positions in the reader's messages count from the first character that
// is no white space.
template <class R>
Result<DecodedList<R>> decodeRecordList(std::string_view text, const ListDecoding<R>& how) {
  const size_t start = text.find_first_not_of(detail::kJsonSpace);
  if (start == std::string_view::npos) return fail("EOF");
  return detail::decodeRecordListFrom<R>(text.substr(start), how);
}

template <class R>
Result<DecodedList<R>> decodeRecordList(std::string_view text, std::string_view listKey) {
  return decodeRecordList<R>(text, ListDecoding<R>{.listKey = listKey});
}

// The same for a text read from a stream as it comes.
template <class R>
Result<DecodedList<R>> decodeRecordList(std::istream& in, const ListDecoding<R>& how) {
  for (;;) {
    const auto next = in.peek();
    if (next == std::istream::traits_type::eof()) return fail("EOF");
    if (detail::kJsonSpace.find(static_cast<char>(next)) == std::string_view::npos) break;
    in.get();
  }
  return detail::decodeRecordListFrom<R>(in, how);
}

}  // namespace tf

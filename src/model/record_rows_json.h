// Whole-table lists written from the database rows straight into the answer
// text: one pass over the selection, each row's columns read once and
// written in place, with no record built in between. The text is byte for
// byte what the records' JSON form gives for the records read from the same
// rows.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "model/record_json.h"
#include "model/record_sql.h"
#include "util/codec.h"
#include "util/json_text.h"
#include "util/overloaded.h"
#include "util/text_chunks.h"
#include "util/time.h"

namespace tf {

namespace detail {

// How one column of R's rows is written: its field's kind (held with the
// member, which is not used here), and its key as written before the value
// ("\"Name\":", with a leading comma after the first), padded so that it is
// copied in one fixed move.
inline constexpr size_t kPaddedKeySize = 32;
template <class R>
struct ColumnPlan {
  FieldMember<R> kind;
  std::array<char, kPaddedKeySize> key{};
  std::string_view keyText;
};

template <class R>
const std::vector<ColumnPlan<R>>& columnPlans() {
  static const std::vector<ColumnPlan<R>> plans = [] {
    std::vector<ColumnPlan<R>> out;
    const auto& prefixes = jsonKeyPrefixes<R>();
    for (size_t i = 0; i < prefixes.size(); ++i) {
      ColumnPlan<R> plan{R::table().fields[i].member, {}, prefixes[i]};
      std::memcpy(plan.key.data(), prefixes[i].data(),
                  std::min(prefixes[i].size(), kPaddedKeySize));
      out.push_back(plan);
    }
    return out;
  }();
  return plans;
}

template <class R>
char* writeKey(char* out, const ColumnPlan<R>& plan) {
  if (plan.keyText.size() <= kPaddedKeySize)
    std::memcpy(out, plan.key.data(), kPaddedKeySize);
  else
    std::memcpy(out, plan.keyText.data(), plan.keyText.size());
  return out + plan.keyText.size();
}

inline char* writeStoredTime(char* out, std::string_view stored) {
  *out++ = '"';
  out = writeRfc3339FromStored(out, stored);
  *out++ = '"';
  return out;
}

}  // namespace detail

// Writes rows of R's table, their columns in R's field order, as the JSON
// form of the records that readRecord would fill from them. Each row's
// columns are read first, so that the room for the whole row is asked once
// and the row is then written without a check.
template <class R>
class RowJsonWriter {
 public:
  RowJsonWriter() : plans_(detail::columnPlans<R>()), columns_(plans_.size()) {
    for (const auto& plan : plans_)
      keysRoom_ += std::max(plan.keyText.size(), detail::kPaddedKeySize);
  }

  // `before` is written ahead of the row (a separating comma, or nothing).
  void write(TextChunks& out, const db::Row& row, std::string_view before = {}) {
    const size_t count = plans_.size();
    const detail::ColumnPlan<R>* plans = plans_.data();
    Column* columns = columns_.data();
    size_t room = before.size() + 2 + keysRoom_;
    for (size_t i = 0; i < count; ++i) {
      Column& c = columns[i];
      const int at = static_cast<int>(i);
      auto number = [&] {
        c.number = row.int64(at);
        return size_t{kJsonNumberRoom};
      };
      room += visitKind(plans[i].kind, overloaded{
                                           [&](kind::Id) { return number(); },
                                           [&](kind::Int) { return number(); },
                                           [&](kind::Text) {
                                             c.text = row.text(at);
                                             return jsonStringRoom(c.text.size());
                                           },
                                           [&](kind::Uuid) {
                                             c.text = row.text(at);
                                             if (c.text.empty()) c.text = kZeroUuid;
                                             return jsonStringRoom(c.text.size());
                                           },
                                           [&](kind::DateTime) {
                                             c.text = row.text(at);
                                             return rfc3339FromStoredRoom(c.text.size()) + 2;
                                           },
                                           [&](kind::DeletedAt) {
                                             c.null = row.isNull(at);
                                             c.text = c.null ? std::string_view() : row.text(at);
                                             return rfc3339FromStoredRoom(c.text.size()) + 2;
                                           },
                                           [&](kind::Bytes) {
                                             c.text = row.blob(at);
                                             return (c.text.size() + 2) / 3 * 4 + 4;
                                           },
                                       });
    }

    char* p = out.room(room);
    p = std::copy(before.begin(), before.end(), p);
    *p++ = '{';
    for (size_t i = 0; i < count; ++i) {
      const Column& c = columns[i];
      p = detail::writeKey(p, plans[i]);
      auto text = [&] {
        if (!c.text.empty()) return writeJsonString(p, c.text);
        *p++ = '"';
        *p++ = '"';
        return p;
      };
      p = visitKind(plans[i].kind,
                    overloaded{
                        [&](kind::Id) { return writeJsonUint(p, static_cast<uint64_t>(c.number)); },
                        [&](kind::Int) { return writeJsonInt(p, c.number); },
                        [&](kind::Text) { return text(); },
                        [&](kind::Uuid) { return text(); },
                        [&](kind::DateTime) { return detail::writeStoredTime(p, c.text); },
                        [&](kind::DeletedAt) {
                          return c.null ? std::copy_n("null", 4, p)
                                        : detail::writeStoredTime(p, c.text);
                        },
                        [&](kind::Bytes) {
                          if (c.text.empty()) return std::copy_n("null", 4, p);
                          // Base64 text needs no escapes.
                          const std::string base64 = base64Encode(c.text);
                          *p++ = '"';
                          p = std::copy(base64.begin(), base64.end(), p);
                          *p++ = '"';
                          return p;
                        },
                    });
    }
    *p++ = '}';
    out.commit(p);
  }

 private:
  // One column of the row being written, as read from it.
  struct Column {
    std::string_view text;
    int64_t number = 0;
    bool null = false;
  };
  const std::vector<detail::ColumnPlan<R>>& plans_;
  std::vector<Column> columns_;
  size_t keysRoom_ = 0;
};

// Where a selection of R's rows goes as a JSON list, for the operations
// that load into a record list or write the list's text alike.
template <class R>
struct JsonListOut {
  TextChunks& text;
};

namespace detail {

// Lists spanning fewer ids than this are read in one part: a second thread
// and connection cost more than they save.
inline constexpr int64_t kTwoPartIds = 16384;

// The least and the greatest id of R's table, marked rows included; an
// empty table gives first > last.
struct IdRange {
  int64_t first = 0;
  int64_t last = -1;
};
template <class R>
Result<IdRange> idRange(db::Database& db) {
  const std::string table(R::table().name);
  IdRange range;
  TF_TRY(db.query("SELECT (SELECT min(id) FROM " + table + "), (SELECT max(id) FROM " + table + ")",
                  {}, [&](const db::Row& row) {
                    if (row.isNull(0) || row.isNull(1)) return;
                    range = {row.int64(0), row.int64(1)};
                  }));
  return range;
}

// The id at which a selection of R's live rows that no offset or limit
// shortens is cut in two, when the table is long enough and a second connection
// reads the same state as `db`: nothing uncommitted on `db`, and the caller
// holds the lock that keeps writes out while both parts are read.
template <class R>
std::optional<int64_t> twoPartCut(db::Database& db, const Selection& selection) {
  if (selection.offset > 0 || db.inTransaction()) return std::nullopt;
  const auto ids = idRange<R>(db);
  if (!ids) return std::nullopt;
  const auto [first, last] = *ids;
  // A limit that the ids between the first and the last cannot reach
  // leaves every row in, and so the parts can keep it too.
  const bool limited = selection.limit >= 0 && selection.limit <= last - first;
  if (limited || last - first < kTwoPartIds || !db.reader()) return std::nullopt;
  return first + (last - first) / 2;
}

// Writes the rows that forEachLive selects, comma-separated, into `text`;
// tells whether there was any.
template <class R>
Result<bool> writeListPart(TextChunks& text, db::Database& db, std::string_view where,
                           std::span<const db::Value> params, Selection selection) {
  RowJsonWriter<R> writer;
  bool first = true;
  TF_TRY(forEachLive<R>(db, where, params, selection, [&](const db::Row& row) {
    writer.write(text, row, first ? "" : ",");
    first = false;
  }));
  return !first;
}

}  // namespace detail

// Appends the live rows that forEachLive selects to `out` as a JSON array of
// their records ([] when there are none). On failure the text holds a part
// of the list. A long plain selection is read in two parts at once: the
// first on `db`, the second on its reader connection and a thread of its
// own; the caller holds the lock that keeps writes out.
template <class R>
Result<void> selectLiveInto(JsonListOut<R> out, db::Database& db, std::string_view where = {},
                            std::span<const db::Value> params = {}, Selection selection = {}) {
  out.text.append("[");
  const std::optional<int64_t> cut = detail::twoPartCut<R>(db, selection);
  if (!cut) {
    TF_TRY(detail::writeListPart<R>(out.text, db, where, params, selection));
    out.text.append("]");
    return {};
  }
  // Appended piece by piece: GCC 12 for mingw misreads "(" + a temporary as
  // overlapping copies.
  std::string low;
  if (!where.empty()) low.append("(").append(where).append(") AND ");
  std::string high = low;
  low.append("id <= ?");
  high.append("id > ?");
  std::vector<db::Value> values(params.begin(), params.end());
  values.emplace_back(*cut);
  // Oldest first, the lower ids are the first part; newest first, the higher.
  const std::string& firstWhere = selection.newestFirst ? high : low;
  const std::string& secondWhere = selection.newestFirst ? low : high;
  db::Database& reader = *db.reader();
  TextChunks second(out.text.memory());
  auto secondWritten = std::async(std::launch::async, [&] {
    return detail::writeListPart<R>(second, reader, secondWhere, values, selection);
  });
  const Result<bool> firstWritten =
      detail::writeListPart<R>(out.text, db, firstWhere, values, selection);
  const bool secondAny = TF_TRY(secondWritten.get());
  const bool firstAny = TF_TRY(firstWritten);
  if (firstAny && secondAny) out.text.append(",");
  out.text.append(std::move(second));
  out.text.append("]");
  return {};
}

}  // namespace tf

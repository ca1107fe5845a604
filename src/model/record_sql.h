// Records in the event database, driven by their field tables: reading a
// row, selecting live rows, inserting one or many, and the stored form of
// each kind of field.
#pragma once

#include <algorithm>
#include <bit>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/database.h"
#include "model/record.h"
#include "util/overloaded.h"
#include "util/time.h"

namespace tf {

// A datetime column's value: NULL and a text that cannot be parsed read as
// the zero time.
inline Time storedTimeAt(const db::Row& row, int i) {
  // NULL reads as the empty text, which is no time either.
  return parseStored(row.text(i)).value_or(Time{});
}
// The deleted_at column: none for NULL, else a time as storedTimeAt reads it.
inline std::optional<Time> deletedAtAt(const db::Row& row, int i) {
  if (row.isNull(i)) return std::nullopt;
  return parseStored(row.text(i)).value_or(Time{});
}

// Fills the record from the row's columns, taken in field order starting at
// `firstColumn`. A datetime text that cannot be parsed reads as the zero time.
template <class R>
void readRecord(const db::Row& row, R& record, int firstColumn = 0) {
  int column = firstColumn;
  for (const auto& f : R::table().fields) {
    const int i = column++;
    visitField(
        record, f,
        overloaded{
            [&](kind::Id, uint64_t& id) { id = static_cast<uint64_t>(row.int64(i)); },
            [&](kind::Text, std::string& text) { text = row.text(i); },
            [&](kind::Uuid, std::string& uuid) { uuid = row.text(i); },
            [&](kind::Bytes, std::string& bytes) { bytes = row.blob(i); },
            [&](kind::Int, int64_t& number) { number = row.int64(i); },
            [&](kind::DateTime, Time& time) { time = storedTimeAt(row, i); },
            [&](kind::DeletedAt, std::optional<Time>& deleted) { deleted = deletedAtAt(row, i); },
        });
  }
}

// Holds the texts that bound values point into while a statement runs.
class BindArena {
 public:
  std::string_view keep(std::string text) { return texts_.emplace_back(std::move(text)); }
  // The stored form of a time; the rows of one insert mostly share theirs
  // (created and updated at one moment), which is formatted once.
  std::string_view keepTime(const Time& time) {
    if (!lastTime_ || !(*lastTime_ == time)) {
      lastTime_ = time;
      lastTimeText_ = keep(formatStored(time));
    }
    return lastTimeText_;
  }

 private:
  std::deque<std::string> texts_;
  std::optional<Time> lastTime_;
  std::string_view lastTimeText_;
};

// The stored value of one field; an ID of 0 is NULL.
template <class R>
db::Value storedValue(const Field<R>& f, const R& record, BindArena& arena) {
  return visitField(
      record, f,
      overloaded{
          [](kind::Id, uint64_t id) -> db::Value {
            if (id == 0) return db::Null{};  // the database assigns one
            return static_cast<int64_t>(id);
          },
          [](kind::Text, const std::string& text) -> db::Value { return std::string_view(text); },
          [](kind::Uuid, const std::string& uuid) -> db::Value { return std::string_view(uuid); },
          [](kind::Bytes, const std::string& bytes) -> db::Value {
            if (bytes.empty()) return db::Null{};
            return db::Blob{bytes};
          },
          [](kind::Int, int64_t number) -> db::Value { return number; },
          [&](kind::DateTime, const Time& time) -> db::Value { return arena.keepTime(time); },
          [&](kind::DeletedAt, const std::optional<Time>& deleted) -> db::Value {
            if (!deleted) return db::Null{};
            return arena.keepTime(*deleted);
          },
      });
}

// Order and count of a selection: by id, oldest first unless newestFirst;
// at most `limit` rows, a negative limit setting none, after skipping the
// first `offset` rows.
struct Selection {
  bool newestFirst = false;
  int64_t limit = -1;
  int64_t offset = 0;
};

// Runs a selection of the live rows (deleted_at IS NULL) of R's table in id
// order, calling onRow with each row, its columns in field order; `where`
// adds conditions ("name = ? AND category = ?") with their values.
template <class R>
Result<void> forEachLive(db::Database& db, std::string_view where,
                         std::span<const db::Value> params, Selection selection,
                         const db::RowFn& onRow) {
  const auto& table = R::table();
  // The unary plus keeps the planner off the deleted_at index: nearly every
  // row is live, and a walk of that index costs a seek into the table for
  // each row where a scan of the table reads them in id order as they lie.
  std::string sql = "SELECT " + table.columnList + " FROM " + std::string(table.name) +
                    " WHERE +deleted_at IS NULL";
  if (!where.empty()) sql.append(" AND ").append(where);
  sql.append(selection.newestFirst ? " ORDER BY id DESC" : " ORDER BY id");
  // A bound limit keeps one prepared statement for every limit; -1 is none.
  sql.append(" LIMIT ? OFFSET ?");
  std::vector<db::Value> values(params.begin(), params.end());
  values.emplace_back(selection.limit < 0 ? int64_t{-1} : selection.limit);
  values.emplace_back(std::max<int64_t>(selection.offset, 0));
  return db.query(sql, values, onRow);
}

// Selects the live rows as forEachLive does into `records`, reusing its
// elements and their texts' memory, so a list read again and again (the
// model's result buffers) is not built afresh each time. On failure the list
// is emptied.
template <class R>
Result<void> selectLiveInto(std::vector<R>& records, db::Database& db, std::string_view where = {},
                            std::span<const db::Value> params = {}, Selection selection = {}) {
  size_t count = 0;
  auto ran = forEachLive<R>(db, where, params, selection, [&](const db::Row& row) {
    readRecord(row, count < records.size() ? records[count] : records.emplace_back());
    ++count;
  });
  records.resize(ran ? count : 0);
  return ran;
}

template <class R>
Result<std::vector<R>> selectLive(db::Database& db, std::string_view where = {},
                                  std::span<const db::Value> params = {},
                                  Selection selection = {}) {
  std::vector<R> records;
  TF_TRY(selectLiveInto(records, db, where, params, selection));
  return records;
}

// Sets the insert times the way every insert does: CreatedAt and UpdatedAt
// become `now` unless the record already holds a time.
template <class R>
void stampForInsert(R& record, const Time& now) {
  if (record.CreatedAt.isZero()) record.CreatedAt = now;
  if (record.UpdatedAt.isZero()) record.UpdatedAt = now;
}

// Makes records copied from another station new rows of this one: no id (the
// database assigns one), live, created and updated `now`.
template <class R>
void stampAsNew(std::span<R> records, const Time& now) {
  for (auto& record : records) {
    record.ID = 0;
    record.CreatedAt = now;
    record.UpdatedAt = now;
    record.DeletedAt.reset();
  }
}

// Whether a field of the record holds a value that an update writes: a
// non-empty text, UUID or byte string, a non-zero number or time, a deletion
// time.
template <class R>
bool fieldIsSet(const Field<R>& f, const R& record) {
  return visitField(
      record, f,
      overloaded{
          [](kind::Id, uint64_t id) { return id != 0; },
          [](kind::Text, const std::string& text) { return !text.empty(); },
          [](kind::Uuid, const std::string& uuid) { return !uuid.empty(); },
          [](kind::Bytes, const std::string& bytes) { return !bytes.empty(); },
          [](kind::Int, int64_t number) { return number != 0; },
          [](kind::DateTime, const Time& time) { return !time.isZero(); },
          [](kind::DeletedAt, const std::optional<Time>& deleted) { return deleted.has_value(); },
      });
}

// What a failed insert statement leaves of its own rows.
enum class FailedInsert {
  // Nothing: the rows it had inserted are taken back, and the transaction
  // goes on. SQLite keeps a journal of every page a statement changes for
  // that (in a temporary file once it grows past a few pages).
  kUndone,
  // The rows it inserted before the failure stay until the caller rolls
  // back (or SQLite has rolled the whole transaction back itself): for a
  // caller that rolls back whenever an insert fails, which spares every
  // statement its journal.
  kLeftForRollback,
};

// Inserts records with multi-row INSERT statements of `batchSize` rows, the
// rest in statements of a power of two rows. An ID of 0 lets the database
// assign one (the largest in use plus one); assigned ids are written back.
// CreatedAt and UpdatedAt that hold no time become `now`. Runs inside
// whatever transaction the caller holds.
template <class R>
Result<void> insertRecords(db::Database& db, std::span<R> records, const Time& now,
                           size_t batchSize = 500, FailedInsert failed = FailedInsert::kUndone) {
  const auto& table = R::table();
  constexpr bool kHasId = requires(R r) {
    r.ID;
  };
  std::string rowMarks = "(";
  for (size_t i = 0; i < table.fields.size(); ++i) rowMarks.append(i ? ",?" : "?");
  rowMarks.push_back(')');
  // OR FAIL: a constraint that fails stops the statement where it is
  // rather than undoing it, so the statement needs no journal of its own.
  const std::string head =
      std::string(failed == FailedInsert::kUndone ? "INSERT" : "INSERT OR FAIL") + " INTO " +
      std::string(table.name) + " (" + table.columnList + ") VALUES ";

  std::string sql;
  size_t sqlRows = 0;  // the rows `sql` inserts
  std::vector<db::Value> values;
  values.reserve(std::min(records.size(), batchSize) * table.fields.size());
  for (size_t start = 0; start < records.size();) {
    // Every statement stays prepared for reuse: with row counts of whole
    // batches and powers of two, the intake's batches of any size share a
    // handful of statements per table, where one for each row count would
    // fill the statement cache with large programs.
    const size_t left = records.size() - start;
    size_t count = left >= batchSize ? batchSize : std::bit_floor(left);
    if constexpr (kHasId) {
      // Ids given by the caller mixed with ids to assign: one row per
      // statement, so that each assigned id can be read back.
      bool given = false, assigned = false;
      for (size_t i = 0; i < count; ++i) (records[start + i].ID != 0 ? given : assigned) = true;
      if (given && assigned) count = 1;
    }
    // The text and the values' room are kept from one statement to the
    // next: a whole batch's values take a few hundred kilobytes, which the
    // allocator would map and unmap for every statement.
    if (count != sqlRows) {
      sql = head;
      for (size_t i = 0; i < count; ++i) sql.append(i ? "," : "").append(rowMarks);
      sqlRows = count;
    }
    BindArena arena;
    values.clear();
    for (size_t i = 0; i < count; ++i) {
      R& record = records[start + i];
      if constexpr (kHasId) stampForInsert(record, now);
      for (const auto& f : table.fields) values.push_back(storedValue(f, record, arena));
    }
    TF_TRY(db.run(sql, values));
    if constexpr (kHasId) {
      auto last = static_cast<uint64_t>(db.lastInsertRowid());
      for (size_t i = 0; i < count; ++i) {
        R& record = records[start + i];
        if (record.ID == 0) record.ID = last - (count - 1 - i);
      }
    }
    start += count;
  }
  return {};
}

template <class R>
Result<void> insertRecord(db::Database& db, R& record, const Time& now) {
  return insertRecords(db, std::span<R>(&record, 1), now);
}

// Updates the live rows that meet `where` (with its values): updated_at
// becomes `now` (and so does the record's UpdatedAt), and every other field
// that holds a value is written, so empty texts and zeros leave the stored
// values alone. The id is never written.
template <class R>
Result<void> updateLiveRows(db::Database& db, R& record, const Time& now, std::string_view where,
                            std::span<const db::Value> whereValues) {
  record.UpdatedAt = now;
  std::string sql = "UPDATE " + std::string(R::table().name) + " SET updated_at = ?";
  BindArena arena;
  std::vector<db::Value> values{arena.keep(formatStored(record.UpdatedAt))};
  for (const auto& f : R::table().fields) {
    if (isKind<kind::Id>(f) || f.column == "updated_at" || !fieldIsSet(f, record)) continue;
    sql.append(", ").append(f.column).append(" = ?");
    values.push_back(storedValue(f, record, arena));
  }
  sql.append(" WHERE ").append(where).append(" AND deleted_at IS NULL");
  values.insert(values.end(), whereValues.begin(), whereValues.end());
  return db.run(sql, values);
}

// Updates the live row with the record's ID as updateLiveRows does; an ID of
// 0 names no row, so only the record's UpdatedAt is set.
template <class R>
Result<void> updateRecordById(db::Database& db, R& record, const Time& now) {
  if (record.ID == 0) {
    record.UpdatedAt = now;
    return {};
  }
  const db::Value id = static_cast<int64_t>(record.ID);
  return updateLiveRows(db, record, now, "id = ?", std::span<const db::Value>(&id, 1));
}

}  // namespace tf

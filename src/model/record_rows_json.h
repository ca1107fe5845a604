// Whole-table lists written from the database rows straight into the answer
// text: one pass over the selection, each column escaped into the text,
// with no record built in between. The text is byte for byte what the
// records' JSON form gives for the records read from the same rows.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "db/database.h"
#include "model/record_json.h"
#include "model/record_sql.h"
#include "util/text_chunks.h"

namespace tf {

// Writes the row, its columns in R's field order, as the JSON form of the
// record that readRecord would fill from it.
template <class R>
void appendRowJson(std::string& out, const db::Row& row) {
  out.push_back('{');
  const auto& prefixes = detail::jsonKeyPrefixes<R>();
  int i = 0;
  for (const auto& f : R::table().fields) {
    out.append(prefixes[static_cast<size_t>(i)]);
    switch (f.kind) {
      case FieldKind::kId:
        appendJsonUint(out, static_cast<uint64_t>(row.int64(i)));
        break;
      case FieldKind::kText:
        appendJsonString(out, row.text(i));
        break;
      case FieldKind::kUuid:
        appendUuidJson(out, row.text(i));
        break;
      case FieldKind::kBytes:
        appendBytesJson(out, row.blob(i));
        break;
      case FieldKind::kInt:
        appendJsonInt(out, row.int64(i));
        break;
      case FieldKind::kTime:
        appendStoredTimeJson(out, row.text(i));
        break;
      case FieldKind::kDeletedAt:
        if (row.isNull(i))
          out.append("null");
        else
          appendStoredTimeJson(out, row.text(i));
        break;
    }
    ++i;
  }
  out.push_back('}');
}

// Where a selection of R's rows goes as a JSON list, for the operations
// that load into a record list or write the list's text alike.
template <class R>
struct JsonListOut {
  TextChunks& text;
  // Also shown every row, after it is written; may be empty.
  db::RowFn alsoOnRow = {};
};

// Appends the live rows that forEachLive selects to `out` as a JSON array of
// their records ([] when there are none). On failure the text holds a part
// of the list.
template <class R>
Result<void> selectLiveInto(JsonListOut<R> out, db::Database& db, std::string_view where = {},
                            std::span<const db::Value> params = {}, Selection selection = {}) {
  out.text.append("[");
  bool first = true;
  TF_TRY(forEachLive<R>(db, where, params, selection, [&](const db::Row& row) {
    std::string& text = out.text.tail();
    if (!first) text.push_back(',');
    first = false;
    appendRowJson<R>(text, row);
    if (out.alsoOnRow) out.alsoOnRow(row);
  }));
  out.text.append("]");
  return {};
}

}  // namespace tf

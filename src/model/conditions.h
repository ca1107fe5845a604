// The conditions of a query filter: "column = ?" texts joined with AND, with
// their values, from the filter's non-empty texts. Also the two console lines
// a deletion prints about them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"

namespace tf {

struct Conditions {
  std::string where;  // "id = ? AND name = ?"; empty: no condition
  std::vector<std::string_view> texts;
  std::vector<db::Value> values;

  // Adds `text` with the value unless the value is empty. The value is bound
  // by reference: it must outlive the conditions.
  void add(std::string_view text, const std::string& value);
  // Prints the condition texts and their values as two bracketed lines.
  void print() const;
};

}  // namespace tf

/*
 * Collects the filled-in fields of a filter as SQL text and bound values; both grow in the same
 * step, so the nth value belongs to the nth condition.
 */
#include "model/conditions.h"

#include "util/console.h"
#include "util/strings.h"

namespace tf {

void Conditions::add(std::string_view text, const std::string& value) {
  if (value.empty()) return;
  if (!where.empty()) where.append(" AND ");
  where.append(text);
  texts.push_back(text);
  values.emplace_back(std::string_view(value));
}

void Conditions::print() const {
  console::line(bracketed(texts, [](std::string_view t) { return t; }));
  console::line(bracketed(values, [](const db::Value& v) {
    // A value that is not text prints as an empty item.
    auto* text = std::get_if<std::string_view>(&v);
    return text ? std::string(*text) : std::string();
  }));
}

}  // namespace tf

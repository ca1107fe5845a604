// Errors as values. An operation that can fail returns Result<T>: either its
// value or an Error whose message is the text that reaches "Err" of an answer.
// Texts of SQLite, the operating system and libraries pass through unchanged.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace tf {

struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace tf

// Returns the error of `expr` from the enclosing function, which must return a
// Result of any type.
#define TF_TRY(expr)                                             \
  do {                                                           \
    if (auto tf_try_result_ = (expr); !tf_try_result_)           \
      return std::unexpected(std::move(tf_try_result_).error()); \
  } while (0)

// Errors as values. An operation that can fail returns Result<T>: either its
// value or an Error whose message is the text that reaches "Err" of an answer.
// Texts of SQLite, the operating system and libraries pass through unchanged.
// Where a caller branches on the kind of failure, the Error carries a code
// beside its message; callers never match message texts.
//
// A Result must be looked at: dropping one is a compile error. TF_TRY hands
// an error on to the caller and yields the value otherwise. Programmer errors
// (a broken invariant, not bad input) are TF_ASSERT and TF_UNREACHABLE: they
// stop a debug or sanitizer build and cost nothing in a release build.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <utility>

namespace tf {

// The kinds of failure a caller tells apart; most failures are kOther.
enum class ErrorCode {
  kOther,
  // The device was closed before (a delete goes on regardless).
  kAlreadyClosed,
  // A participant workbook that cannot be imported as it is: no column of
  // bibs, a bib in two rows, a bib the event file holds already where the
  // mode adds every row.
  kNoBibColumn,
  kBibTwice,
  kBibStored,
  // Creating an event onto an event file that exists.
  kEventFileExists,
  // The host station does not take this station: it holds another key of
  // the event, or none (a refused TLS handshake, or a 401).
  kNotPaired,
};

struct Error {
  std::string message;
  ErrorCode code = ErrorCode::kOther;
};

template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}
};

inline std::unexpected<Error> fail(std::string message, ErrorCode code = ErrorCode::kOther) {
  return std::unexpected(Error{std::move(message), code});
}

[[noreturn]] inline void assertionFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: %s\n", file, line, what);
  std::abort();
}

}  // namespace tf

// Yields the value of `expr` (a Result; nothing for Result<void>), or returns
// its error from the enclosing function, which must return a Result of any
// type: `auto rows = TF_TRY(select(db));`.
#define TF_TRY(expr)                                                                \
  ({                                                                                \
    auto tf_try_result_ = (expr);                                                   \
    if (!tf_try_result_) return std::unexpected(std::move(tf_try_result_).error()); \
    std::move(tf_try_result_).value();                                              \
  })

// Debug and sanitizer builds check programmer errors; release builds
// (NDEBUG) assume them away.
#if !defined(NDEBUG) || defined(TESSAFORM_CHECKED)
#define TF_ASSERT(condition) \
  ((condition) ? void(0)     \
               : ::tf::assertionFailed("assertion failed: " #condition, __FILE__, __LINE__))
#define TF_UNREACHABLE() ::tf::assertionFailed("unreachable code reached", __FILE__, __LINE__)
#else
#define TF_ASSERT(condition) ((void)sizeof(condition))
#define TF_UNREACHABLE() __builtin_unreachable()
#endif

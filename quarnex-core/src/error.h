// Error values with a chain of context messages, and Result<T> for fallible calls.
//
// An Error holds its messages outermost first: the innermost cause is added when the
// error is made, and every caller that passes it up may wrap it in one more context.
// `outermost()` is what a stage report shows; `full()` joins the chain with ": ", which
// is what callers of the library see. Values are cheap to move and immutable once made,
// apart from `context`, which the owner calls while passing the error up.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnex_core {

class Error {
 public:
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  // Wraps this error in an outer context message.
  Error& context(std::string message) {
    chain_.insert(chain_.begin(), std::move(message));
    return *this;
  }
  Error&& with_context(std::string message) && {
    context(std::move(message));
    return std::move(*this);
  }

  const std::string& outermost() const { return chain_.front(); }
  const std::vector<std::string>& chain() const { return chain_; }
  std::string full() const {
    std::string out;
    for (const std::string& m : chain_) {
      if (!out.empty()) out += ": ";
      out += m;
    }
    return out;
  }

 private:
  std::vector<std::string> chain_;  // outermost first; never empty
};

// Success without a value.
struct Ok {};

// Either a value or an Error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  Error& error() & {
    assert(!ok());
    return std::get<1>(state_);
  }
  const Error& error() const& {
    assert(!ok());
    return std::get<1>(state_);
  }
  Error&& error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

 private:
  std::variant<T, Error> state_;
};

using Status = Result<Ok>;

}  // namespace quarnex_core

// Forwarding an error to the caller. Each of the two forms returns from the enclosing
// function (whose result is a Result or a Status) when `expr`, a Result or a Status,
// holds an error, and does nothing otherwise. `expr` may name a Result that the
// function goes on using; it is bound by reference, never copied.
//   QUARNEX_TRY(expr)               passes the error on as it is;
//   QUARNEX_TRY_CONTEXT(expr, ctx)  wraps it in the context `ctx` first (a string,
//                                   evaluated only when there is an error).
#define QUARNEX_TRY(expr)                                                         \
  do {                                                                            \
    auto&& quarnex_try_result_ = (expr);                                          \
    if (!quarnex_try_result_.ok()) return std::move(quarnex_try_result_).error(); \
  } while (0)

#define QUARNEX_TRY_CONTEXT(expr, ctx)                                                              \
  do {                                                                                              \
    auto&& quarnex_try_result_ = (expr);                                                            \
    if (!quarnex_try_result_.ok()) return std::move(quarnex_try_result_).error().with_context(ctx); \
  } while (0)

#pragma once
// A value or an error text. Errors cross module and command boundaries as plain strings, so
// the text a worker produced is exactly the text the page receives. A primitive that leaves the
// text to its callers names its own error type instead (`Result<std::filesystem::path, PathError>`).

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace fennowick_lib::base {

struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // The error text, or the error itself when it is not an `Error`.
  const auto& error() const& {
    if constexpr (std::is_same_v<E, Error>) {
      return std::get<1>(state_).message;
    } else {
      return std::get<1>(state_);
    }
  }
  auto&& error() && {
    if constexpr (std::is_same_v<E, Error>) {
      return std::move(std::get<1>(state_).message);
    } else {
      return std::get<1>(std::move(state_));
    }
  }

  // Re-wrap the error of one result as the error of another type.
  E take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error.message)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const& { return error_; }
  std::string&& error() && { return std::move(error_); }
  Error take_error() && { return Error{std::move(error_)}; }

 private:
  std::string error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace fennowick_lib::base

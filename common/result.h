// What every operation that can fail returns: its value, or the reason it has none. The reason
// is a text for people (with the errno text or the library's message in it) and a kind for the
// few callers that branch on it.
//
//   common::Result<std::string> text = readText(path);
//   if (!text) return common::fail("cannot read " + path + ": " + text.error());
//   use(*text);
#pragma once

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace common {

// What a caller may branch on; most failures are just Failed.
enum class ErrorKind { Failed, NotFound, PermissionDenied, Invalid, TooLarge, Busy };

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::Failed;
};

inline Error fail(std::string message, ErrorKind kind = ErrorKind::Failed) {
    return Error{std::move(message), kind};
}

// "what: <errno text>", with the kind that the errno names.
inline Error failErrno(const std::string& what, int err = errno) {
    ErrorKind kind = ErrorKind::Failed;
    if (err == ENOENT) kind = ErrorKind::NotFound;
    if (err == EACCES || err == EPERM) kind = ErrorKind::PermissionDenied;
    return Error{what + ": " + std::strerror(err), kind};
}

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : _state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : _state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return _state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& operator*() & { return std::get<0>(_state); }
    const T& operator*() const& { return std::get<0>(_state); }
    T&& operator*() && { return std::get<0>(std::move(_state)); }
    T* operator->() { return &std::get<0>(_state); }
    const T* operator->() const { return &std::get<0>(_state); }
    T& value() & { return **this; }
    const T& value() const& { return **this; }
    T&& value() && { return *std::move(*this); }

    // Only on a failure.
    const Error& failure() const { return std::get<1>(_state); }
    const std::string& error() const { return failure().message; }
    ErrorKind kind() const { return failure().kind; }

private:
    std::variant<T, Error> _state;
};

// Success with no value, or the reason of a failure.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : _error(std::move(error)) {}

    bool ok() const { return !_error; }
    explicit operator bool() const { return ok(); }

    const Error& failure() const { return *_error; }
    const std::string& error() const { return _error->message; }
    ErrorKind kind() const { return _error->kind; }

private:
    std::optional<Error> _error;
};

using Status = Result<void>;

} // namespace common

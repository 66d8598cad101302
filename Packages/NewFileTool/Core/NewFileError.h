#pragma once
#include <string>
#include <utility>
#include <variant>

// Every failure of the New file module that the user is told about. Each case
// has a fixed, localized alert title and sentence; unknownKind shares the
// sentence of couldNotWrite, and only noAccess has a title of its own.
// noFreeName: every numbered name of the kind, up to the last, is taken.
enum class NewFileError { unknownKind, notAFolder, couldNotWrite, noAccess, noFreeName };

namespace NewFileErrorText {
// The alert's title for `error`, in the current language.
std::string title(NewFileError error);
// The alert's sentence for `error`, in the current language.
std::string sentence(NewFileError error);
}  // namespace NewFileErrorText

// The value of an operation of the module, or the NewFileError that ended it.
template <typename T>
class NewFileResult {
public:
    NewFileResult(T value) : v_(std::move(value)) {}
    NewFileResult(NewFileError error) : v_(error) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(v_); }
    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }
    // The error; only meaningful when !ok().
    NewFileError error() const { return ok() ? NewFileError::couldNotWrite : std::get<1>(v_); }

private:
    std::variant<T, NewFileError> v_;
};

#pragma once
// The host framework's two exception types.
#include <exception>
#include <string>
#include <utility>

namespace QV {

// A failure carrying a message for the user.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Thrown at the next progress call once a render is cancelled.
struct Interrupted {};

}  // namespace QV

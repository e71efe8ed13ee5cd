// The base of every exception that the program's own code raises: it carries only a message.
#pragma once

#include <stdexcept>
#include <string>

namespace win {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
    std::string Message() const { return what(); }
};

} // namespace win

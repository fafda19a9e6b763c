#pragma once
// The failure of a unit, brand or category check: which payload key it belongs to and
// the text to show beside that input.
#include <exception>
#include <string>

class NamedItemFieldException : public std::exception {
public:
    NamedItemFieldException(std::string field_, std::string message_)
        : field(std::move(field_)), message(std::move(message_)) {}
    const char *what() const noexcept override { return message.c_str(); }

    std::string field;
    std::string message;
};

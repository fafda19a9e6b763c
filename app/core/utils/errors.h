#pragma once
#include <stdexcept>
#include <string>

// A call made in a state that does not allow it (the database not yet open, ...).
class StateError : public std::logic_error {
public:
    explicit StateError(const std::string &what) : std::logic_error(what) {}
};

// A value of the wrong kind where a number or a text was expected.
class TypeError : public std::invalid_argument {
public:
    explicit TypeError(const std::string &what) : std::invalid_argument(what) {}
};

class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(const std::string &what) : std::invalid_argument(what) {}
};

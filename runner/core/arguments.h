#pragma once
// The command-line arguments the host hands the application: UTF-8 strings, one for each
// argument after the program path, in order.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// Strict UTF-16 to UTF-8: surrogate pairs are joined; a lone surrogate gives none.
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequences.
bool isValidUtf8(std::string_view text);

// Drops the program path and converts each argument in order; one that cannot be
// converted becomes "" at its place. A command line that could not be split gives none.
template <class Arg>
std::vector<std::string> collectArguments(const std::optional<std::vector<Arg>> &split,
                                          const std::function<std::optional<std::string>(const Arg &)> &convert) {
    std::vector<std::string> arguments;
    if (!split || split->empty()) return arguments;
    arguments.reserve(split->size() - 1);
    for (auto it = split->begin() + 1; it != split->end(); ++it) arguments.push_back(convert(*it).value_or(""));
    return arguments;
}

// The Windows command line split into UTF-16 arguments.
std::vector<std::string> collectArguments(const std::optional<std::vector<std::u16string>> &split);

// argv of a Linux program, whose bytes must already be UTF-8.
std::vector<std::string> collectArguments(int argc, const char *const *argv);

} // namespace runner

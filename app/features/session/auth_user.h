#pragma once
// The signed-in user account as the account endpoints send it.
#include "core/utils/json.h"

#include <cstdint>
#include <optional>
#include <string>

struct AuthUser {
    int64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> dialingCode;
    std::optional<std::string> countryCode;
    std::optional<std::string> userType;
    bool isSiteAdmin = false;

    // Throws TypeError when `id` is missing or not a number.
    static AuthUser fromJson(const Json &json);
    // Every key, absent texts as null, in the order of the fields.
    Json toJson() const;

    // The trimmed name; else the trimmed first and last names; else the email; else the
    // phone; else "User #<id>".
    std::string displayName() const;

    bool operator==(const AuthUser &) const = default;
};

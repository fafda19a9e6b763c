/*
 * Checks how a raw command line becomes a list of UTF-8 arguments. collectArguments is fed in two
 * forms: UTF-16 strings, built with split, and a char argv, built with fromArgv. Both must drop
 * the first entry and keep the position of the others, so an argument that cannot be converted
 * becomes an empty string instead of vanishing. The last two tests call utf16ToUtf8 and
 * isValidUtf8 directly, at the borders of the encoding's ranges.
 */
#include "core/arguments.h"

#include <gtest/gtest.h>

namespace arguments_test {

using runner::collectArguments;
using Args = std::vector<std::string>;

namespace {

std::vector<std::u16string> split(std::initializer_list<std::u16string> args) { return args; }

Args fromArgv(std::vector<std::string> args) {
    std::vector<const char *> argv;
    // By reference, because the pointers must refer to the strings in args; c_str() of a loop copy
    // would dangle after each pass.
    for (const auto &a : args) argv.push_back(a.c_str());
    // The closing null follows the argv convention and is not counted: {"prog", "a"} gives three
    // pointers and a count of 2.
    argv.push_back(nullptr);
    return collectArguments(static_cast<int>(args.size()), argv.data());
}

} // namespace

TEST(CollectArguments, DropsTheProgramPathAndKeepsEveryPosition) {
    EXPECT_EQ(collectArguments(split({u"prog"})), Args{});
    EXPECT_EQ(collectArguments(split({u"prog", u"a", u"b c"})), (Args{"a", "b c"}));
    EXPECT_EQ(collectArguments(split({u"prog", u"", u"x"})), (Args{"", "x"}));
    EXPECT_EQ(collectArguments(std::optional<std::vector<std::u16string>>{}), Args{});  // the split failed
    EXPECT_EQ(collectArguments(std::optional(std::vector<std::u16string>{})), Args{});
}

TEST(CollectArguments, Utf16IsConvertedStrictly) {
    EXPECT_EQ(collectArguments(split({u"prog", u"\u00e9"})), Args{"\xC3\xA9"});
    EXPECT_EQ(collectArguments(split({u"prog", u"\U0001F600"})), Args{"\xF0\x9F\x98\x80"});
    const std::u16string lone(1, char16_t(0xD800));
    EXPECT_EQ(collectArguments(split({u"prog", u"ok", lone, u"z"})), (Args{"ok", "", "z"}));
}

TEST(CollectArguments, LinuxArgvMustBeUtf8) {
    EXPECT_EQ(fromArgv({"prog"}), Args{});
    EXPECT_EQ(fromArgv({"prog", "a", "b c", "", "\xC3\xA9"}), (Args{"a", "b c", "", "\xC3\xA9"}));
    EXPECT_EQ(fromArgv({"prog", "ok", "\xFF", "z"}), (Args{"ok", "", "z"}));
    // With a count of 0 there is no program path to drop, and the null argv must not be read.
    EXPECT_EQ(collectArguments(0, nullptr), Args{});
}

TEST(Utf16ToUtf8, EncodesEachRangeAndRejectsUnpairedSurrogates) {
    struct Case {
        std::u16string in;
        std::optional<std::string> out;
    };
    // The valid cases sit on both sides of each change in length: U+007F and U+0080, U+07FF and
    // U+0800, U+FFFF and U+10000. The pair D800 DC00 is U+10000, and DBFF DFFF is 0x10000 + 0x3FF
    // * 0x400 + 0x3FF = U+10FFFF.
    const std::vector<Case> cases = {
        {u"", std::string()},
        {u"A\u007f", std::string("A\x7f")},
        {u"\u0080\u07ff", std::string("\xC2\x80\xDF\xBF")},
        {u"\u0800\uffff", std::string("\xE0\xA0\x80\xEF\xBF\xBF")},
        {std::u16string{char16_t(0xD800), char16_t(0xDC00)}, std::string("\xF0\x90\x80\x80")},
        {std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}, std::string("\xF4\x8F\xBF\xBF")},
        {std::u16string{char16_t(0xDC00)}, std::nullopt},                   // low half alone
        {std::u16string{char16_t(0xD83D)}, std::nullopt},                   // high half at the end
        {std::u16string{char16_t(0xD83D), u'a'}, std::nullopt},             // high half before a letter
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, std::nullopt},  // halves swapped
    };
    for (const Case &c : cases) EXPECT_EQ(runner::utf16ToUtf8(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xB9", true},          // the rupee sign
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
        {"\xFF", false},
        {"\x80", false},                 // a continuation byte alone
        {"\xC3", false},                 // cut short
        {"\xE2\x82", false},
        {"\xC0\xAF", false},             // overlong "/"
        {"\xE0\x80\xAF", false},
        {"\xF0\x80\x80\xAF", false},
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xC3\x28", false},             // a lead byte without its continuation
    };
    for (const Case &c : cases) EXPECT_EQ(runner::isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

} // namespace arguments_test

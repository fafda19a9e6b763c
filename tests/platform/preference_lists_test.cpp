// Lists of texts in the preference file: kept in order across a restart, told apart
// from a missing key and from values of other kinds.
#include "platform/platform_services.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace preference_lists_test {

using Texts = std::vector<std::string>;

// The writing object lives in an inner block and is destroyed before a second one opens the same
// path, so whatever the second one finds came from the file and not from memory.
TEST(PreferenceLists, AListOfTextsSurvivesARestartInItsOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    {
        auto prefs = platform::makeJsonFilePreferences(path);
        EXPECT_EQ(prefs->getStringList("cols"), std::nullopt);
        // Escaped quotes and a character outside ASCII check that the JSON escaping is undone
        // exactly on reading.
        prefs->setStringList("cols", {"Stock", "Image", "Stock \"quoted\" \u20B9"});
        prefs->setStringList("empty", {});
        prefs->setString("text", "Image");
        prefs->setInt("count", 3);
    }
    auto prefs = platform::makeJsonFilePreferences(path);
    EXPECT_EQ(prefs->getStringList("cols"), (Texts{"Stock", "Image", "Stock \"quoted\" \u20B9"}));
    EXPECT_EQ(prefs->getStringList("empty"), Texts{}) << "an empty list is a list";
    // The kinds do not convert into one another, in either direction: a text or a number is no
    // list of one, and a list read as a text is as good as absent.
    EXPECT_EQ(prefs->getStringList("text"), std::nullopt);
    EXPECT_EQ(prefs->getStringList("count"), std::nullopt);
    EXPECT_EQ(prefs->getString("cols"), std::nullopt);
    prefs->setStringList("cols", {"Price"});
    EXPECT_EQ(prefs->getStringList("cols"), Texts{"Price"});
}

TEST(PreferenceLists, AnArrayHoldingOtherValuesIsNoListOfTexts) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"mixed": ["Stock", 3], "nested": [["Stock"]], "texts": ["A", "B"]})");
    // Closing writes out what QFile still buffers; it has to come before the preferences read the
    // path.
    f.close();
    auto prefs = platform::makeJsonFilePreferences(path);
    // One element that is no text rules out the whole list; "Stock" is not returned alone.
    EXPECT_EQ(prefs->getStringList("mixed"), std::nullopt);
    EXPECT_EQ(prefs->getStringList("nested"), std::nullopt);
    EXPECT_EQ(prefs->getStringList("texts"), (Texts{"A", "B"}));
}

} // namespace preference_lists_test

// The opening hours: how the record's days and switch are read, the week it sends, and
// the page's day cards with their hidden times.
#include "data/local/synced_record_repository.h"
#include "features/store/settings/hours_page.h"
#include "features/store/settings/settings_switch.h"
#include "settings_page_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace hours_page_test {

using namespace settings_page_test;
using namespace hours_page;

namespace {
// The opening hours are followed in both directions: a stored record becomes a week model, the
// model becomes the payload, and the page shows the one and sends the other. Days are numbered 1
// to 7 in the JSON but sit at index 0 to 6 in the model and on the page, so day 3 is days[2]. The
// page tests seed the local record before they open the page, because the page reads it on
// opening, and then compare what the server received after Save.
HoursModel read(const char *json) { return HoursModel::fromRecord(Json::parse(json)); }
} // namespace

TEST(HoursModelRead, DaysOverrideTheDefaultsOneByOne) {
    // An entry changes its own day and no other: Monday gets 10:00 to 20:00, and the six days not
    // listed keep 09:00 to 18:00, open.
    const HoursModel monday = read(R"({"days":[{"day":1,"open_at":"10:00","closed_at":"20:00"}]})");
    EXPECT_TRUE(monday.days[0].open);
    EXPECT_EQ(monday.days[0].openAt, "10:00");
    EXPECT_EQ(monday.days[0].closeAt, "20:00");
    for (size_t i = 1; i < 7; ++i) {
        EXPECT_TRUE(monday.days[i].open) << i;
        EXPECT_EQ(monday.days[i].openAt, "09:00") << i;
        EXPECT_EQ(monday.days[i].closeAt, "18:00") << i;
    }

    // Closed: unticked, the opening time the default, the closing time as stored.
    const HoursModel closed = read(R"({"days":[{"day":3,"open_at":null,"closed_at":"17:30"},{"day":4}]})");
    EXPECT_FALSE(closed.days[2].open);
    EXPECT_EQ(closed.days[2].openAt, "09:00");
    EXPECT_EQ(closed.days[2].closeAt, "17:30");
    EXPECT_FALSE(closed.days[3].open);
    EXPECT_EQ(closed.days[3].closeAt, "18:00");

    // The later entry for a day wins; what names no day from 1 to 7 is skipped.
    const HoursModel odd = read(R"({"days":[{"day":2,"open_at":"08:00"},{"day":2,"open_at":"11:00"},
        {"day":0,"open_at":null},{"day":8,"open_at":null},{"day":"5","open_at":null},{"day":true,"open_at":null},
        {"open_at":null},"day 6",7,null,{"day":7.0,"open_at":"12:00","closed_at":1530}]})");
    EXPECT_EQ(odd.days[1].openAt, "11:00");
    // These days would be closed if true were taken for 1, "5" for 5, or "day 6" for 6.
    for (size_t i : {0, 4, 5}) EXPECT_TRUE(odd.days[i].open) << i;
    EXPECT_EQ(odd.days[6].openAt, "12:00");
    EXPECT_EQ(odd.days[6].closeAt, "1530");
    // `days` that is no list leaves the week as it was.
    EXPECT_TRUE(read(R"({"days":{"day":1,"open_at":null}})").days[0].open);
}

TEST(HoursModelRead, TheSwitchIsOnOnlyForTheNumberOne) {
    // A missing or null value leaves the default, which is on. A value that is present must equal
    // the number 1, so 1.0 is on, while true, "1" and 2 are off.
    const std::pair<const char *, bool> cases[] = {
        {R"({"show_hours":0})", false},   {R"({})", true},          {R"({"show_hours":true})", false},
        {R"({"show_hours":1.0})", true},  {R"({"show_hours":"1"})", false}, {R"({"show_hours":1})", true},
        {R"({"show_hours":null})", true}, {R"({"show_hours":2})", false}};
    for (const auto &[json, on] : cases) EXPECT_EQ(read(json).showHours, on) << json;
}

TEST(HoursModelPayload, TickedDaysInOrderWithTrimmedTimes) {
    HoursModel week;
    // Closed days are left out of the payload and not sent with null times, so two closed days
    // leave five entries.
    week.days[5].open = false;
    week.days[6].open = false;
    week.days[0].openAt = " 09:30 ";
    week.days[0].closeAt = "\t19:00";
    const Json p = week.toPayload();
    // The switch is read as a number but sent as a boolean.
    EXPECT_TRUE(p["show_hours"].is_boolean());
    EXPECT_TRUE(p["show_hours"].get<bool>());
    ASSERT_EQ(p["days"].size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p["days"][i]["day"], i + 1);
    EXPECT_EQ(p["days"][0].dump(), R"({"day":1,"open_at":"09:30","closed_at":"19:00"})");
    // Sorted keys would put `days` first, so this shows that the payload keeps the order in which
    // its keys were added.
    EXPECT_EQ(p.begin().key(), "show_hours");

    // A week with no open day still sends `days`, as an empty list.
    HoursModel none;
    none.showHours = false;
    for (DayHours &d : none.days) d.open = false;
    EXPECT_EQ(none.toPayload().dump(), R"({"show_hours":false,"days":[]})");
}

namespace {

class HoursPageTest : public settings_page_test::SettingsPageFixture {
protected:
    // This name hides the base class's template of the same name, so the call has to name the
    // base.
    HoursPage *open() { return SettingsPageFixture::open<HoursPage>({1000, 900}); }
};

} // namespace

TEST_F(HoursPageTest, NoRecordShowsAWeekOpenNineToSix) {
    HoursPage *p = open();
    EXPECT_TRUE(p->showHoursSwitch()->isChecked());
    EXPECT_EQ(p->findChild<QLabel *>("settingsTitle")->text(), "Manage Hours");
    EXPECT_EQ(p->saveButton()->text(), "Save hours");
    for (int d = 0; d < 7; ++d) {
        EXPECT_TRUE(p->dayBox(d)->isChecked()) << d;
        EXPECT_EQ(p->openField(d)->text(), "09:00");
        EXPECT_EQ(p->closeField(d)->text(), "18:00");
        EXPECT_TRUE(p->timesRow(d)->isVisible());
        // The labels' object names count from 1, unlike the index d.
        auto *name = p->findChild<QLabel *>(QStringLiteral("hoursDayName%1").arg(d + 1));
        EXPECT_EQ(name->text(), kDayNames[static_cast<size_t>(d)]);
        EXPECT_EQ(name->width(), 110);
    }
}

TEST_F(HoursPageTest, AClosedDayTickedShowsItsTimesAndTheWeekIsSent) {
    // Sunday is stored as closed but with a closing time, so that ticking it can show a default
    // and a stored value side by side.
    seedLocal("hours", Json::parse(R"({"show_hours":1,"days":[{"day":1,"open_at":"10:00","closed_at":"20:00"},
        {"day":7,"open_at":null,"closed_at":"14:00"}]})"));
    HoursPage *p = open();
    EXPECT_EQ(p->openField(0)->text(), "10:00");
    EXPECT_FALSE(p->dayBox(6)->isChecked());
    EXPECT_FALSE(p->timesRow(6)->isVisible());

    // Space on a day's box ticks it; the times show the default opening and the stored close.
    p->dayBox(6)->setFocus();
    QTest::keyClick(p->dayBox(6), Qt::Key_Space);
    ASSERT_TRUE(p->timesRow(6)->isVisible());
    EXPECT_EQ(p->openField(6)->text(), "09:00");
    EXPECT_EQ(p->closeField(6)->text(), "14:00");

    // Saturday and Sunday off, Monday typed with blanks, the switch off.
    QTest::mouseClick(p->dayBox(5), Qt::LeftButton);
    // Sunday was ticked by the key press above, so this click closes it again. With Saturday also
    // off, days 1 to 5 remain.
    QTest::mouseClick(p->dayBox(6), Qt::LeftButton);
    EXPECT_FALSE(p->timesRow(5)->isVisible());
    p->openField(0)->setText(" 09:30 ");
    QTest::mouseClick(p->showHoursSwitch(), Qt::LeftButton);
    QTest::mouseClick(p->saveButton(), Qt::LeftButton);
    // The push reaching the server does not mean the page has finished, so both are waited for.
    ASSERT_TRUE(pollUntil([&] { return pushesOf("hours.replace") == 1 && !p->saving(); }));
    const Json sent = server.store(kStore).pushes.back().payload;
    EXPECT_EQ(sent["show_hours"], false);
    ASSERT_EQ(sent["days"].size(), 5u);
    // The blanks typed around 09:30 are gone, and 20:00 comes from the stored record, as that
    // field was not touched.
    EXPECT_EQ(sent["days"][0].dump(), R"({"day":1,"open_at":"09:30","closed_at":"20:00"})");
    EXPECT_EQ(sent["days"][4]["day"], 5);
    // A ticked-again day keeps the text its fields had.
    QTest::mouseClick(p->dayBox(5), Qt::LeftButton);
    EXPECT_EQ(p->openField(5)->text(), "09:00");
}

} // namespace hours_page_test

#pragma once
// The store's weekly opening hours as its page on the marketplace shows them: whether
// the hours are shown at all, and for each day whether the store opens and from when to
// when. The whole week is sent at once with `hours.replace`; times are free text.
#include "core/utils/json.h"
#include "features/store/settings/settings_record_page.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QCheckBox;
class QLineEdit;
class QWidget;
class SettingsSwitch;

namespace hours_page {

inline const QString kTitle = QStringLiteral("Manage Hours");
inline const QString kShowHours = QStringLiteral("Show hours on store");
inline const QString kSaveHours = QStringLiteral("Save hours");
inline const QString kOpen = QStringLiteral("Open");
inline const QString kClose = QStringLiteral("Close");
inline const QString kDefaultOpen = QStringLiteral("09:00");
inline const QString kDefaultClose = QStringLiteral("18:00");
inline constexpr int kDayNameWidth = 110;
// Monday first.
inline const std::array<QString, 7> kDayNames = {
    QStringLiteral("Monday"), QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
    QStringLiteral("Friday"), QStringLiteral("Saturday"), QStringLiteral("Sunday")};

struct DayHours {
    bool open = true;
    QString openAt = kDefaultOpen;
    QString closeAt = kDefaultClose;
};

struct HoursModel {
    bool showHours = true;
    std::array<DayHours, 7> days;  // Monday first

    // Days the record does not name keep the defaults; of two entries for one day the
    // later wins; entries that are no object, or whose `day` is no number from 1 to 7,
    // are skipped. `show_hours` is on only for the number 1 (absent counts as 1).
    static HoursModel fromRecord(const Json &record);
    // `hours.replace`: the switch as a boolean, then the ticked days, Monday first, with
    // their times trimmed.
    Json toPayload() const;
};

} // namespace hours_page

class HoursPage : public SettingsFormPage {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "hours";
    explicit HoursPage(int64_t storeId, QWidget *parent = nullptr);

    SettingsSwitch *showHoursSwitch() const { return showHours_; }
    // Day 0 is Monday.
    QCheckBox *dayBox(int day) const { return days_.at(static_cast<size_t>(day)).box; }
    QLineEdit *openField(int day) const { return days_.at(static_cast<size_t>(day)).open; }
    QLineEdit *closeField(int day) const { return days_.at(static_cast<size_t>(day)).close; }
    QWidget *timesRow(int day) const { return days_.at(static_cast<size_t>(day)).times; }
    hours_page::HoursModel model() const;

protected:
    void showRecord(const std::optional<Json> &record) override;
    Json payload() const override;

private:
    struct DayRow {
        QCheckBox *box = nullptr;
        QLineEdit *open = nullptr;
        QLineEdit *close = nullptr;
        QWidget *times = nullptr;
    };
    void showTimes();

    SettingsSwitch *showHours_ = nullptr;
    std::array<DayRow, 7> days_{};
};

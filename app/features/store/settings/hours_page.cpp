/*
 * Turns a stored record of weekly hours into form fields, and the fields back into the payload to
 * save. HoursModel stands between the two: fromRecord() and toPayload() deal with JSON alone and
 * touch no widget. HoursPage builds a row per day, fills the rows in showRecord() and gathers them
 * again in model(), which payload() converts. Array index i stands for day i + 1 of the JSON
 * throughout, so the order of the days must not change.
 */
#include "features/store/settings/hours_page.h"

#include "core/theme/app_theme.h"
#include "core/widgets/input_decoration.h"
#include "features/store/settings/settings_switch.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hours_page {

namespace {

// The day an entry names, when it is a number from 1 to 7.
std::optional<int> dayOf(const Json &entry) {
    // The type is tested first, so the text "3" is refused whatever asInt() would make of it. The
    // range check is what lets fromRecord() use the day as an array index.
    const Json &day = json_util::get(entry, "day");
    if (!day.is_number()) return std::nullopt;
    const std::optional<int64_t> n = json_util::asInt(day);
    if (!n || *n < 1 || *n > 7) return std::nullopt;
    return static_cast<int>(*n);
}

// The fallback is used only when asText() gives nothing; any text it does give is kept unchanged,
// even an empty one.
QString timeOr(const Json &entry, const char *key, const QString &fallback) {
    const std::optional<std::string> text = json_util::asText(json_util::get(entry, key));
    return text ? QString::fromStdString(*text) : fallback;
}

} // namespace

HoursModel HoursModel::fromRecord(const Json &record) {
    HoursModel model;
    for (const Json &entry : json_util::objectElements(json_util::get(record, "days"))) {
        const std::optional<int> day = dayOf(entry);
        if (!day) continue;
        // Day 1 goes to index 0 and day 7 to index 6.
        DayHours &d = model.days[static_cast<size_t>(*day - 1)];
        // Whether a day is open depends on open_at alone; closed_at has no say in it.
        d.open = !json_util::get(entry, "open_at").is_null();
        d.openAt = timeOr(entry, "open_at", kDefaultOpen);
        d.closeAt = timeOr(entry, "closed_at", kDefaultClose);
    }
    // Only the number 1: the boolean true and the text "1" are off.
    const Json &show = json_util::get(record, "show_hours");
    // The numbers 1 and 1.0 both count as on. is_number() has to come before get<double>(), which
    // is meant for numbers only.
    model.showHours = show.is_null() || (show.is_number() && show.get<double>() == 1.0);
    return model;
}

// Closed days are left out and the others keep their own numbers: with just Monday and Wednesday
// open the list holds days 1 and 3. With no open day `days` is still sent, as an empty array.
Json HoursModel::toPayload() const {
    Json list = Json::array();
    for (size_t i = 0; i < days.size(); ++i) {
        if (!days[i].open) continue;
        Json d = Json::object();
        d["day"] = static_cast<int>(i + 1);
        // " 09:00 " is sent as "09:00", and a cleared field as an empty text.
        d["open_at"] = days[i].openAt.trimmed().toStdString();
        d["closed_at"] = days[i].closeAt.trimmed().toStdString();
        list.push_back(std::move(d));
    }
    Json p = Json::object();
    p["show_hours"] = showHours;
    p["days"] = std::move(list);
    return p;
}

} // namespace hours_page

using namespace hours_page;

namespace {

QLineEdit *timeField(const QString &name, const QString &text, QWidget *parent) {
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setMinimumHeight(AppTheme::Size::control);
    edit->setMaximumWidth(160);
    return edit;
}

} // namespace

// The switch and the boxes start ticked and the fields hold the default times, the same values a
// default HoursModel has. The form is therefore complete before any record arrives.
HoursPage::HoursPage(int64_t storeId, QWidget *parent)
    : SettingsFormPage(storeId, kPageKey, "hours", kTitle, "hours.replace", kSaveHours, parent) {
    showHours_ = new SettingsSwitch(kShowHours, this);
    showHours_->setObjectName(QStringLiteral("hoursShow"));
    showHours_->setChecked(true);
    column()->addWidget(showHours_);

    for (size_t i = 0; i < days_.size(); ++i) {
        DayRow &row = days_[i];
        // Object names count from 1, so "hoursDay1" is Monday, while dayBox() and its siblings
        // count from 0.
        const QString n = QString::number(i + 1);
        auto *card = new QFrame(this);
        card->setObjectName(QStringLiteral("hoursDayCard") + n);
        AppTheme::setCard(card);
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::sm, AppTheme::Spacing::lg,
                                 AppTheme::Spacing::sm);
        line->setSpacing(AppTheme::Spacing::md);
        row.box = new QCheckBox(card);
        row.box->setObjectName(QStringLiteral("hoursDay") + n);
        row.box->setAccessibleName(kDayNames[i]);
        row.box->setChecked(true);
        row.box->setCursor(Qt::PointingHandCursor);
        auto *name = new QLabel(kDayNames[i], card);
        name->setObjectName(QStringLiteral("hoursDayName") + n);
        name->setFixedWidth(kDayNameWidth);
        AppTheme::setTextRole(name, AppTheme::TextRole::subtitle);
        // Both time fields share this container, so showTimes() can hide them with one call.
        row.times = new QWidget(card);
        auto *times = new QHBoxLayout(row.times);
        times->setContentsMargins(0, 0, 0, 0);
        times->setSpacing(AppTheme::Spacing::md);
        row.open = timeField(QStringLiteral("hoursOpen") + n, kDefaultOpen, row.times);
        row.close = timeField(QStringLiteral("hoursClose") + n, kDefaultClose, row.times);
        times->addWidget(new DecoratedField(row.open, {kOpen, {}, {}, {}}, row.times));
        times->addWidget(new DecoratedField(row.close, {kClose, {}, {}, {}}, row.times));
        times->addStretch(1);
        line->addWidget(row.box, 0, Qt::AlignLeft | Qt::AlignVCenter);
        line->addWidget(name, 0, Qt::AlignLeft | Qt::AlignVCenter);
        line->addWidget(row.times, 1);
        // A closed day's name stays in its column.
        line->addStretch(0);
        // The card keeps its height while the day's fields are hidden.
        card->setMinimumHeight(row.times->sizeHint().height() + 2 * AppTheme::Spacing::sm);
        connect(row.box, &QCheckBox::toggled, this, [this] { showTimes(); });
        column()->addWidget(card);
    }
    column()->addSpacing(AppTheme::Spacing::xs);
    column()->addWidget(saveButton(), 0, Qt::AlignLeft);
    // Made before the day cards, it comes after them by Tab.
    setTabOrder(days_.back().close, saveButton());
    showTimes();
}

void HoursPage::showTimes() {
    // Unticking hides the times and keeps their text.
    for (const DayRow &row : days_) row.times->setVisible(row.box->isChecked());
}

// Reads the hidden fields of closed days as well, so their text is in the model even though
// toPayload() drops those days.
HoursModel HoursPage::model() const {
    HoursModel m;
    m.showHours = showHours_->isChecked();
    for (size_t i = 0; i < days_.size(); ++i) {
        m.days[i].open = days_[i].box->isChecked();
        m.days[i].openAt = days_[i].open->text();
        m.days[i].closeAt = days_[i].close->text();
    }
    return m;
}

// Without a record the form stays as it is.
void HoursPage::showRecord(const std::optional<Json> &record) {
    if (!record) return;
    const HoursModel m = HoursModel::fromRecord(*record);
    showHours_->setChecked(m.showHours);
    for (size_t i = 0; i < days_.size(); ++i) {
        days_[i].open->setText(m.days[i].openAt);
        days_[i].close->setText(m.days[i].closeAt);
        days_[i].box->setChecked(m.days[i].open);
    }
    // setChecked() emits toggled only when a box really changes, so this call settles the rows
    // whichever boxes did.
    showTimes();
}

// Built from the widgets at each call, so it reflects what the form holds at that moment.
Json HoursPage::payload() const { return model().toPayload(); }

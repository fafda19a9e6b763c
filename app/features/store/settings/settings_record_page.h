#pragma once
// The frame of the pages over one settings record of the store (information, shipping,
// checkouts, wallet, hours): a scrolling column under a large title, one read of the
// record after the first frame, and for the editable ones a save through the mutation
// helper. A read that fails says so with a Retry button; until a read succeeds the page
// cannot save, so its defaults never replace the record the server holds.
#include "core/utils/json.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace settings_record {
inline const QString kLoadFailedPrefix = QStringLiteral("Could not load the settings: ");
inline const QString kRetry = QStringLiteral("Retry");
inline const QString kSaving = QStringLiteral("Saving\u2026");
inline const QString kSaveFailedPrefix = QStringLiteral("Could not save the settings: ");
} // namespace settings_record

class SettingsRecordPage : public QWidget {
    Q_OBJECT
public:
    int64_t storeId() const { return storeId_; }
    const std::string &entity() const { return entity_; }

    bool reading() const { return reading_; }
    // A read has succeeded (with a record or without one).
    bool readOk() const { return readOk_; }
    // The reason of the last failed read; empty after a read that succeeded.
    const QString &readFailure() const { return failure_; }
    QLabel *failureLabel() const { return failureText_; }
    QPushButton *retryButton() const { return retry_; }

    // Reads the record; after a success the page shows it (a page without a record keeps
    // its defaults), after a failure the reason. Checks after the wait that the page is there.
    QCoro::Task<void> load();

signals:
    // A read has ended, well or not, and the page shows its outcome.
    void readEnded();

protected:
    // An empty title puts no heading over the column.
    SettingsRecordPage(int64_t storeId, const char *pageKey, std::string entity, const QString &title,
                       QWidget *parent);

    // The column under the title, inside the scroll area.
    QVBoxLayout *column() const { return column_; }
    // Shows a record read successfully; none when the store has no such record.
    virtual void showRecord(const std::optional<Json> &record) = 0;
    // The read or save state changed: enable or hide what depends on it.
    virtual void refresh();

private:
    int64_t storeId_;
    std::string entity_;
    bool reading_ = false;
    bool readOk_ = false;
    QString failure_;
    QVBoxLayout *column_ = nullptr;
    QWidget *failureRow_ = nullptr;
    QLabel *failureText_ = nullptr;
    QPushButton *retry_ = nullptr;
};

// A settings page with a Save button that sends one operation with the fields' payload.
class SettingsFormPage : public SettingsRecordPage {
    Q_OBJECT
public:
    QPushButton *saveButton() const { return save_; }
    bool saving() const { return saving_; }
    // Sends the page's operation with the payload of the fields as they are now; does
    // nothing while a save is under way or before a read has succeeded.
    QCoro::Task<void> save();

signals:
    // A save has ended and the button reads its label again.
    void saveEnded();

protected:
    SettingsFormPage(int64_t storeId, const char *pageKey, std::string entity, const QString &title, std::string op,
                     const QString &saveLabel, QWidget *parent);

    virtual Json payload() const = 0;
    void refresh() override;

private:
    std::string op_;
    QString saveLabel_;
    bool saving_ = false;
    QPushButton *save_ = nullptr;
};

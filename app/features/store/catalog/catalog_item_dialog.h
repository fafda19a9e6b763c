#pragma once
// What the unit, brand and category dialogs share: the frame (a title over the fields,
// "Save Now" and "Cancel", Enter moving from field to field, a window that grows with
// its messages), the named-item check that "Save Now" runs, the picture with its
// "Add Image" / "Change Image" button.
#include "core/utils/json.h"
#include "features/store/catalog/named_item_dialog.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DecoratedField;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// Fetches the bytes of an image address; throws when there is none to show.
using ImageFetch = std::function<QCoro::Task<QByteArray>(QString url)>;

// The picture of a brand or category and its button: the picked file, else the local
// copy, else the picture at the address, else a grey placeholder.
class CatalogImageField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kImageBox = 168;
    static constexpr int kImageContent = 160;

    // `prefix` names the box `<prefix>ImageBox` and the button `<prefix>ImageButton`.
    CatalogImageField(const QString &prefix, QString localImagePath, QString imageUrl, ImageFetch fetch,
                      QWidget *parent = nullptr);

    // The file picked here; none until one was chosen.
    const std::optional<QString> &pickedPath() const { return pickedPath_; }
    QPushButton *button() const { return button_; }
    // The open-file dialog; a chosen, non-empty path becomes the picked one.
    QCoro::Task<void> pick();

private:
    void refresh();
    QCoro::Task<void> fetchImage(QString url);

    QString localImagePath_;
    QString imageUrl_;
    ImageFetch fetch_;
    std::optional<QString> pickedPath_;
    // The address whose fetch ended, with its picture (null when it failed).
    std::optional<std::pair<QString, QPixmap>> fetched_;
    QString fetching_;
    QLabel *image_ = nullptr;
    QPushButton *button_ = nullptr;
};

class CatalogItemDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    const named_item_dialog::FieldErrors &fieldErrors() const { return fieldErrors_; }
    // "Save Now": the named-item check; a pass closes the dialog with Accepted.
    QCoro::Task<void> save();

protected:
    // `prefix` names the dialog `<prefix>Dialog`, its title `<prefix>DialogTitle` and its
    // scroll area `<prefix>DialogScroll`; `table` is what the check looks in.
    CatalogItemDialog(const QString &prefix, const QString &title, int64_t storeId, std::string table,
                      QWidget *parent);

    // The column the fields go into, under the title.
    QVBoxLayout *form() const { return form_; }
    // A single-line field under `decoration`, Enter moving on; with an `errorKey`, that
    // key's message shows under it and typing removes it.
    DecoratedField *addLineField(QLineEdit *field, const QString &label, const QString &hint,
                                 const QString &errorKey = {});
    // Adds the action row and wraps the content; the fields are all in by then.
    void finish();
    // The check's record of what was typed.
    virtual Json checkRecord() const = 0;
    // Shows the messages of fields that are not line fields.
    virtual void showOwnErrors() {}
    // The field errors, the save button and the subclass's own parts, as they stand.
    void redraw();

    bool eventFilter(QObject *watched, QEvent *event) override;

    int64_t storeId_;
    named_item_dialog::FieldErrors fieldErrors_;

private:
    // Grows the window to its content (a shown field error adds a line), within the screen.
    void fitHeight();

    QString prefix_;
    std::string table_;
    bool saving_ = false;
    std::vector<std::pair<DecoratedField *, QString>> errorFields_;
    QWidget *content_ = nullptr;
    QVBoxLayout *form_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QWidget *scope_ = nullptr;
};

#pragma once
// The add and edit dialog of a brand (name, local name, description, image) and the
// confirmation a catalog page asks before it deletes an item.
#include "core/utils/json.h"
#include "core/widgets/confirm_delete_dialog.h"
#include "features/store/catalog/named_item_dialog.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class DecoratedField;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Fetches the bytes of an image address; throws when there is none to show.
using ImageFetch = std::function<QCoro::Task<QByteArray>(QString url)>;

class BrandDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kImageBox = 168;
    static constexpr int kImageContent = 160;

    // `row`: the brand being edited, none for a new one.
    BrandDialog(int64_t storeId, std::optional<Json> row, ImageFetch fetch, QWidget *parent = nullptr);

    bool editing() const { return row_.has_value(); }
    QString nameText() const;
    QString nameLocalText() const;
    QString descriptionText() const;
    // The file picked in this dialog; none until one was chosen.
    const std::optional<QString> &pickedPath() const { return pickedPath_; }
    const named_item_dialog::FieldErrors &fieldErrors() const { return fieldErrors_; }

    // "Save Now": the uniqueness check; a pass closes the dialog with Accepted.
    QCoro::Task<void> save();
    // "Add Image" / "Change Image": the open-file dialog; a chosen path becomes the picked one.
    QCoro::Task<void> pickImage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    // Grows the window to its content (a shown field error adds a line), within the screen.
    void fitHeight();
    void showImage();
    QCoro::Task<void> fetchImage(QString url);

    int64_t storeId_;
    std::optional<Json> row_;
    ImageFetch fetch_;
    QString localImagePath_;
    QString imageUrl_;
    std::optional<QString> pickedPath_;
    named_item_dialog::FieldErrors fieldErrors_;
    bool saving_ = false;
    // The address whose fetch ended, with its picture (null when it failed).
    std::optional<std::pair<QString, QPixmap>> fetched_;
    QString fetching_;

    QLabel *image_ = nullptr;
    QPushButton *imageButton_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLineEdit *nameLocal_ = nullptr;
    QPlainTextEdit *description_ = nullptr;
    DecoratedField *nameField_ = nullptr;
    DecoratedField *nameLocalField_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QWidget *scope_ = nullptr;
};

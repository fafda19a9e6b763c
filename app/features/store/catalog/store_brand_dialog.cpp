/*
 * Builds the form that adds or edits one brand, on top of the shared catalog item dialog. The
 * constructor adds the image, name, local name and description in the order they appear, fills
 * them from the row being edited, and calls finish() once they are all in. The text getters read
 * the widgets directly, so a caller has to take the texts before it deletes the dialog. Nothing
 * here saves the brand; checkRecord() only supplies the base class with the id and the two names.
 */
#include "features/store/catalog/store_brand_dialog.h"

#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/input_decoration.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// No row, as for a new brand, and a value that does not read as text both give an empty field.
QString rowText(const std::optional<Json> &row, const char *key) {
    if (!row) return {};
    return QString::fromStdString(json_util::asText(json_util::get(*row, key)).value_or(""));
}

// Up to three lines, then it scrolls.
class DescriptionEdit : public QPlainTextEdit {
public:
    explicit DescriptionEdit(QWidget *parent) : QPlainTextEdit(parent) {
        setTabChangesFocus(true);
        const QFontMetrics fm(font());
        // Worked out once, from the font at construction: a line spacing of 16 gives 16 * 3 + 18 =
        // 66 pixels.
        setFixedHeight(fm.lineSpacing() * 3 + 18);
    }
};

} // namespace

// The title tests `row` in the base initialiser, which runs before row_ takes the value by move.
// The constructor's body therefore has to use row_, as `row` no longer holds the brand by then.
BrandDialog::BrandDialog(int64_t storeId, std::optional<Json> row, ImageFetch fetch, QWidget *parent)
    : CatalogItemDialog(QStringLiteral("brand"),
                        row ? QStringLiteral("Edit Product Brand") : QStringLiteral("Add Product Brand"), storeId,
                        "catalog_brands", parent),
      row_(std::move(row)) {
    image_ = new CatalogImageField(QStringLiteral("brand"), rowText(row_, "local_image_path"), rowText(row_, "image_url"),
                                   std::move(fetch), this);
    form()->addWidget(image_, 0, Qt::AlignHCenter);

    name_ = new QLineEdit(rowText(row_, "name"), this);
    name_->setObjectName(QStringLiteral("brandName"));
    addLineField(name_, QStringLiteral("Brand Name *"), QStringLiteral("Eg: Samsung, Apple"), QStringLiteral("name"));
    nameLocal_ = new QLineEdit(rowText(row_, "name_local"), this);
    nameLocal_->setObjectName(QStringLiteral("brandNameLocal"));
    addLineField(nameLocal_, QStringLiteral("Local Name"), QStringLiteral("Brand name in local language"),
                 QStringLiteral("name_local"));
    description_ = new DescriptionEdit(this);
    description_->setObjectName(QStringLiteral("brandDescription"));
    description_->setPlainText(rowText(row_, "description"));
    description_->setPlaceholderText(QStringLiteral("Optional brand description"));
    // Enter submits the field like the others; Shift+Enter starts a new line.
    focus_keys::setKeyHandler(description_, [this](QKeyEvent *e) {
        if (!focus_keys::isEnterKey(e) || !focus_keys::noModifiers(e)) return false;
        enter_to_next::focusNextField(description_);
        return true;
    });
    form()->addWidget(new DecoratedField(description_, {QStringLiteral("Description"), {}, {}, {}}, this));
    finish();
}

QString BrandDialog::nameText() const { return name_->text(); }
QString BrandDialog::nameLocalText() const { return nameLocal_->text(); }
QString BrandDialog::descriptionText() const { return description_->toPlainText(); }
const std::optional<QString> &BrandDialog::pickedPath() const { return image_->pickedPath(); }
QCoro::Task<void> BrandDialog::pickImage() { return image_->pick(); }

// An edit carries the brand's id, a new brand has none. A new " Rose " with a blank local name
// gives name "Rose" and name_local null.
Json BrandDialog::checkRecord() const {
    Json check = Json::object();
    if (row_) check["id"] = json_util::get(*row_, "id");
    check["name"] = name_->text().trimmed().toStdString();
    const QString local = nameLocal_->text().trimmed();
    check["name_local"] = local.isEmpty() ? Json(nullptr) : Json(local.toStdString());
    return check;
}

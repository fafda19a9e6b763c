#pragma once
// The three questions of the product list (archive a sold product, delete an unsold one,
// restore an archived one) and the interface that asks them, so that a test scripts the
// answers. The confirming button answers yes; "Cancel", Esc or any other way of closing
// answers no.
#include <QColor>
#include <QCoroTask>
#include <QString>

class QWidget;

struct ProductPrompt {
    enum class Kind { archive, remove, restore };
    Kind kind = Kind::remove;
    QString title;
    QString text;
    QString confirmLabel;
    QColor confirmColour;

    static ProductPrompt archive(const QString &name);
    static ProductPrompt remove(const QString &name);
    static ProductPrompt restore(const QString &name);
};

class StoreProductPrompts {
public:
    virtual ~StoreProductPrompts() = default;
    // True only when the confirming button was pressed.
    virtual QCoro::Task<bool> ask(QWidget *context, ProductPrompt prompt) = 0;
};

// The prompts as modal dialogs over the context's window.
class DialogProductPrompts final : public StoreProductPrompts {
public:
    static constexpr const char *kDialogName = "productPromptDialog";
    static constexpr const char *kTitleName = "productPromptTitle";
    static constexpr const char *kTextName = "productPromptText";
    static constexpr const char *kConfirmName = "productPromptConfirm";
    static constexpr const char *kCancelName = "productPromptCancel";

    QCoro::Task<bool> ask(QWidget *context, ProductPrompt prompt) override;
};

/*
 * Builds the two small questions asked around saving an estimate, both from the same frame, text
 * and button helpers. Each button closes its dialog through done() with a code of its own, and the
 * code that showed the dialog acts on that result. Nothing is saved or printed here.
 */
#include "features/store/pos/estimates/pos_estimate_dialogs.h"

#include "core/theme/app_theme.h"
#include "core/utils/money_format.h"
#include "core/widgets/line_icons.h"
#include "features/store/pos/held/pos_hold_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace pos_question_frame;

namespace {

// Enter presses the focused button; the dialog opens on its main one.
void primary(QPushButton *main, std::initializer_list<QPushButton *> all) {
    // With auto-default on each button, Qt moves the default to whichever has the focus, so
    // tabbing to the other button changes what Enter does.
    for (QPushButton *b : all) b->setAutoDefault(true);
    main->setDefault(true);
    main->setFocus();
}

} // namespace

// The count is of cart lines, not of pieces: a single line with a quantity of 5 reads "Items: 1".
QString PosSaveEstimateDialog::questionText(int lineCount, double netPayable) {
    return QStringLiteral("Save this cart as an estimate (quotation)?\n"
                          "No order will be created and stock will not change.\n\n"
                          "Items: ") +
           QString::number(lineCount) + QStringLiteral(" · Total: ") + MoneyFormat::inr(netPayable);
}

PosSaveEstimateDialog::PosSaveEstimateDialog(int lineCount, double netPayable, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("posSaveEstimateDialog"));
    setFixedWidth(kWidth);
    QVBoxLayout *root = frame(this, QStringLiteral("Save estimate?"));
    question_ = textLabel(questionText(lineCount, netPayable), this, 14, 400);
    question_->setObjectName(QStringLiteral("saveEstimateQuestion"));
    root->addWidget(question_);
    QHBoxLayout *row = buttonRow(root);
    cancel_ = button(QStringLiteral("Cancel"), AppTheme::ButtonKind::text, this, "saveEstimateCancel");
    save_ = button(QStringLiteral("Save estimate"), AppTheme::ButtonKind::filled, this, "saveEstimateConfirm");
    row->addWidget(cancel_);
    row->addWidget(save_);
    primary(save_, {cancel_, save_});
    // Esc rejects a QDialog with 0, so kCancel (10) tells the pressed button apart from a
    // dismissed dialog. The save goes on only for kSave.
    connect(cancel_, &QPushButton::clicked, this, [this] { done(kCancel); });
    connect(save_, &QPushButton::clicked, this, [this] { done(kSave); });
}

// The number goes into the title as given, so the caller settles any fallback for a missing one
// first.
PosEstimateSavedDialog::PosEstimateSavedDialog(const QString &estimateNo, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("posEstimateSavedDialog"));
    setFixedWidth(kWidth);
    QVBoxLayout *root = frame(this, QStringLiteral("Estimate ") + estimateNo + QStringLiteral(" saved"));
    QLabel *body = textLabel(QStringLiteral("Print estimate, or download PDF from print preview."), this, 14, 400);
    body->setObjectName(QStringLiteral("estimateSavedText"));
    root->addWidget(body);
    QHBoxLayout *row = buttonRow(root);
    done_ = button(QStringLiteral("Done"), AppTheme::ButtonKind::text, this, "estimateSavedDone");
    print_ = button(QStringLiteral("Print"), AppTheme::ButtonKind::filled, this, "estimateSavedPrint");
    print_->setIcon(line_icons::icon(QStringLiteral("print"), AppTheme::light().colors().onPrimary, 18));
    row->addWidget(done_);
    row->addWidget(print_);
    primary(print_, {done_, print_});
    // The code must differ from the 0 that Esc gives: printsAfter skips the print for kDone alone,
    // and a shared value would make Esc skip it too.
    connect(done_, &QPushButton::clicked, this, [this] { done(kDone); });
    connect(print_, &QPushButton::clicked, this, [this] { done(kPrint); });
}

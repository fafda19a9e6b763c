/*
 * Builds the dialogs around placing a sale: the sales type warning, the notice for an unknown
 * customer and the summary of a completed sale. The two make functions return a dialog without
 * showing it, and the buttons of the warning and the summary close their dialog with a result
 * code, so acting on the answer is left to the caller. The helpers at the top give these dialogs
 * their labels, dividers and painted icons. The summary copies its values into widgets while it is
 * constructed and does not keep the sale.
 */
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"

#include "core/theme/app_theme.h"
#include "core/utils/money_format.h"
#include "core/widgets/painted_icon.h"
#include "features/store/pos/sale/dialogs/pos_handshake_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using Sp = AppTheme::Spacing;

// Customer credit is told apart from the gift wallet by colour on every sale screen.
const QColor kIndigo = QColor::fromRgba(0xFF3949AB);

// Plain text keeps customer and product names from being read as markup. Wrapping is on by
// default, and callers switch it off for amounts, which should stay on one line. An invalid
// colour, the default, adds no colour rule.
QLabel *textLabel(const QString &text, QWidget *parent, int pixelSize = 13, bool bold = false,
                  const QColor &color = QColor()) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QString style = QStringLiteral("font-size: %1px; font-weight: %2;").arg(pixelSize).arg(bold ? 700 : 400);
    if (color.isValid()) style += QStringLiteral(" color: %1;").arg(AppTheme::hex(color));
    l->setStyleSheet(style);
    return l;
}

// With the border removed and the height fixed at 1, the visible line is the background colour,
// not the frame's own drawing.
QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppTheme::hex(AppTheme::light().colors().divider)));
    return line;
}

// All coordinates are fractions of the side s, so the picture scales with the size: at s = 56 the
// disc starts at 2.24 and is 51.52 wide.
QPixmap checkCircle(int size, const QColor &color) {
    return painted_icon::make(size, [color](QPainter &p, qreal s, QIcon::Mode) {
               p.setPen(Qt::NoPen);
               p.setBrush(color);
               p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
               QPen pen(Qt::white, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
               p.setPen(pen);
               // The disc's brush must go, because drawPath() would also fill the open tick as if
               // its ends were joined.
               p.setBrush(Qt::NoBrush);
               QPainterPath tick;
               tick.moveTo(s * 0.28, s * 0.52);
               tick.lineTo(s * 0.44, s * 0.67);
               tick.lineTo(s * 0.73, s * 0.36);
               p.drawPath(tick);
           })
        .pixmap(size);
}

QPixmap warningTriangle(int size, const QColor &color) {
    return painted_icon::make(size, [color](QPainter &p, qreal s, QIcon::Mode) {
               QPainterPath tri;
               tri.moveTo(s * 0.5, s * 0.08);
               tri.lineTo(s * 0.95, s * 0.9);
               tri.lineTo(s * 0.05, s * 0.9);
               tri.closeSubpath();
               // The outline has the fill's colour, and its round joins soften the three corners.
               p.setPen(QPen(color, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
               p.setBrush(color);
               p.drawPath(tri);
               // The exclamation mark is drawn after the triangle, or the fill would cover it. The
               // round cap makes the single point below a dot as wide as the pen, 2.16 at s = 24.
               p.setPen(QPen(Qt::white, s * 0.09, Qt::SolidLine, Qt::RoundCap));
               p.drawLine(QPointF(s * 0.5, s * 0.36), QPointF(s * 0.5, s * 0.6));
               p.drawPoint(QPointF(s * 0.5, s * 0.75));
           })
        .pixmap(size);
}

QIcon printIcon(const QColor &color) {
    return painted_icon::make(18, [color](QPainter &p, qreal s, QIcon::Mode) {
        p.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(s * 0.28, s * 0.1, s * 0.44, s * 0.24));                     // paper in
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.34, s * 0.8, s * 0.36), s * 0.06, s * 0.06);  // body
        // The white fill hides the part of the body behind the outgoing sheet: the sheet runs from
        // 0.56 to 0.90 of the height and the body ends at 0.70. It therefore has to be drawn last.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.28, s * 0.56, s * 0.44, s * 0.34));                    // paper out
    });
}

// The layout has no parent yet; the caller must add it to one, which then owns it. The labels
// belong to the given parent widget. The closing stretch keeps the amount right beside its
// caption.
QHBoxLayout *amountRow(const QString &caption, const QString &amount, const QColor &color, QWidget *parent) {
    auto *row = new QHBoxLayout;
    row->setSpacing(Sp::xs);
    row->addWidget(textLabel(caption, parent));
    QLabel *value = textLabel(amount, parent, 13, true, color);
    value->setWordWrap(false);
    row->addWidget(value);
    row->addStretch(1);
    return row;
}

} // namespace

namespace pos_place_dialogs {

// Every value other than 1 and 2, 0 included, reads as "Export", and the state code is then not
// used. Type 1 with "KA" gives "Intra-State (Within KA)".
QString salesTypeText(int saleType, const QString &stateCode) {
    if (saleType == 1) return QStringLiteral("Intra-State (Within ") + stateCode + QStringLiteral(")");
    if (saleType == 2) return QStringLiteral("Inter-State (Outside ") + stateCode + QStringLiteral(")");
    return QStringLiteral("Export");
}

// The store's code appears twice, after the state name and inside the sales type. For Karnataka,
// "KA" and type 2 the text begins "Store Origin: Karnataka (KA). Current Sales Type: Inter-State
// (Outside KA)."
QString salesTypeDetail(const QString &storeState, const QString &storeStateCode, int saleType) {
    return QStringLiteral("Store Origin: ") + storeState + QStringLiteral(" (") + storeStateCode +
           QStringLiteral("). Current Sales Type: ") + salesTypeText(saleType, storeStateCode) +
           QStringLiteral(". Online orders may fail with validation errors if the sales type does not match "
                          "customer state code.");
}

// The parent owns the returned dialog; with a null parent the caller has to delete it. Esc or the
// window's close button ends it with QDialog::Rejected (0) and not through either button's
// handler, so a caller should expect that result too.
QDialog *makeSalesTypeWarningDialog(const QString &warning, const QString &storeState,
                                    const QString &storeStateCode, int saleType, QWidget *parent) {
    const auto c = AppTheme::light().colors();
    auto *dialog = new QDialog(parent);
    dialog->setModal(true);
    dialog->setWindowTitle(QString::fromUtf8(kSalesTypeWarningTitle));
    dialog->setFixedWidth(460);
    auto *root = new QVBoxLayout(dialog);
    root->setContentsMargins(Sp::xl, Sp::xl, Sp::xl, Sp::lg);
    root->setSpacing(Sp::md);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(Sp::sm);
    auto *icon = new QLabel(dialog);
    icon->setPixmap(warningTriangle(24, c.warning));
    titleRow->addWidget(icon);
    auto *title = new QLabel(QString::fromUtf8(kSalesTypeWarningTitle), dialog);
    AppTheme::setTextRole(title, AppTheme::TextRole::title);
    titleRow->addWidget(title, 1);
    root->addLayout(titleRow);

    QLabel *text = textLabel(warning, dialog, 14, true);
    text->setObjectName(QStringLiteral("salesTypeWarning"));
    root->addWidget(text);
    QLabel *detail = textLabel(salesTypeDetail(storeState, storeStateCode, saleType), dialog, 13, false,
                               c.onSurfaceMuted);
    detail->setObjectName(QStringLiteral("salesTypeDetail"));
    root->addWidget(detail);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Sp::sm);
    buttons->addStretch(1);
    auto *autoFix = new QPushButton(QString::fromUtf8(kAutoFixText), dialog);
    AppTheme::setButtonKind(autoFix, AppTheme::ButtonKind::outlined);
    auto *proceed = new QPushButton(QString::fromUtf8(kProceedText), dialog);
    AppTheme::setButtonKind(proceed, AppTheme::ButtonKind::filled);
    // Enter presses this button unless another button has the focus.
    proceed->setDefault(true);
    // The dialog is also the connection's context object, so the handler cannot outlive the
    // pointer it captures.
    QObject::connect(autoFix, &QPushButton::clicked, dialog, [dialog] { dialog->done(kAutoFix); });
    QObject::connect(proceed, &QPushButton::clicked, dialog, [dialog] { dialog->done(kProceed); });
    buttons->addWidget(autoFix);
    buttons->addWidget(proceed);
    root->addLayout(buttons);
    return dialog;
}

// The shared notice has a single OK button, so there is no choice to read from its result.
QDialog *makeUserNotFoundDialog(QWidget *parent) {
    return pos_handshake::makeNoticeDialog(pos_handshake::NoticeIcon::personOff, QString::fromUtf8(kUserNotFoundTitle),
                                           QString::fromUtf8(kUserNotFoundText), parent);
}

} // namespace pos_place_dialogs

// Uses the fewest digits that read back as the same number, then marks whole ones as decimals: 2
// becomes "2.0" while 0.75 stays as it is. A text with an exponent is left alone, since ".0" after
// it would not be a number.
QString PosSaleCompletedDialog::quantityText(double qty) {
    QString t = QString::number(qty, 'g', QLocale::FloatingPointShortest);
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
    return t;
}

// Everything is laid out from top to bottom here, once; later changes to the sale do not reach the
// labels. The time shown comes from openedAt, not from the sale.
PosSaleCompletedDialog::PosSaleCompletedDialog(const pos_sale_invoice::CompletedSale &sale, const QDateTime &openedAt,
                                               QWidget *parent)
    : QDialog(parent) {
    const auto c = AppTheme::light().colors();
    setModal(true);
    setWindowTitle(QStringLiteral("Sale Completed"));
    setFixedWidth(kWidth);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(Sp::xl, Sp::xl, Sp::xl, Sp::lg);
    root->setSpacing(Sp::sm);

    auto *icon = new QLabel(this);
    icon->setPixmap(checkCircle(56, c.success));
    icon->setAlignment(Qt::AlignCenter);
    root->addWidget(icon);
    QLabel *title = textLabel(QStringLiteral("Sale Completed"), this, 20, true);
    title->setObjectName(QStringLiteral("saleCompletedTitle"));
    title->setAlignment(Qt::AlignCenter);
    root->addWidget(title);
    QLabel *bill = textLabel(QStringLiteral("Bill #") + sale.billNumber, this, 14, false);
    bill->setObjectName(QStringLiteral("saleCompletedBill"));
    bill->setAlignment(Qt::AlignCenter);
    root->addWidget(bill);
    QLabel *time = textLabel(pos_sale_invoice::completedTimeText(openedAt), this, 12, false, c.onSurfaceMuted);
    time->setAlignment(Qt::AlignCenter);
    root->addWidget(time);
    root->addWidget(divider(this));

    QString customer = QStringLiteral("Customer: ") + sale.customerName;
    // The brackets are added only with a mobile number, so a customer without one does not get an
    // empty pair.
    if (!sale.mobile.isEmpty()) customer += QStringLiteral(" (") + sale.mobile + QStringLiteral(")");
    root->addWidget(textLabel(customer, this));
    QLabel *payment = textLabel(QStringLiteral("Payment Split: ") + pos_sale_invoice::paymentText(sale.splits), this);
    payment->setObjectName(QStringLiteral("saleCompletedPayment"));
    root->addWidget(payment);
    // The gift wallet and credit rows appear only for amounts above 0, so a sale that used neither
    // goes straight on to the divider.
    if (sale.giftWalletApplied > 0)
        root->addLayout(amountRow(QStringLiteral("Gift Wallet Used: "), MoneyFormat::inr(sale.giftWalletApplied),
                                  c.success, this));
    if (sale.ccAmount > 0)
        root->addLayout(amountRow(QStringLiteral("Paid via CC (Cash Credit): "), MoneyFormat::inr(sale.ccAmount),
                                  kIndigo, this));
    root->addWidget(divider(this));

    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it and the labels inside.
    auto *lines = new QWidget;
    auto *linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, Sp::xs, 0);
    linesLayout->setSpacing(Sp::xs);
    for (const CartLine &line : sale.lines) {
        auto *row = new QHBoxLayout;
        row->setSpacing(Sp::sm);
        // A quantity of 2 reads "2.0x " before the product name. The name takes the spare width
        // and wraps, while the line total keeps to one line at the right.
        row->addWidget(textLabel(quantityText(line.qty) + QStringLiteral("x ") +
                                     QString::fromStdString(line.product.name),
                                 lines),
                       1);
        QLabel *total = textLabel(MoneyFormat::inr(line.total()), lines, 13, true);
        total->setWordWrap(false);
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(total);
        linesLayout->addLayout(row);
    }
    // Any spare height goes below the last row instead of spreading the rows apart.
    linesLayout->addStretch(1);
    linesArea_ = new QScrollArea(this);
    linesArea_->setObjectName(QStringLiteral("saleCompletedLines"));
    linesArea_->setFrameShape(QFrame::NoFrame);
    linesArea_->setWidgetResizable(true);
    linesArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    linesArea_->setWidget(lines);
    // The width has to be fixed before the height is measured, because the names wrap and their
    // height depends on it. Measured at another width, the area could come out too tall or too
    // short.
    lines->setFixedWidth(kWidth - 2 * Sp::xl - 14);
    lines->adjustSize();
    // A short bill takes just the height it needs; a longer one is capped at kLinesMaxHeight and
    // scrolls, so the total and the buttons below keep their place.
    linesArea_->setFixedHeight(std::min(lines->sizeHint().height(), kLinesMaxHeight));
    root->addWidget(linesArea_);
    root->addWidget(divider(this));

    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(textLabel(QStringLiteral("Total Net Payable:"), this, 14, true), 1);
    QLabel *net = textLabel(MoneyFormat::inr(sale.netPayable), this, 15, true);
    net->setObjectName(QStringLiteral("saleCompletedNet"));
    net->setWordWrap(false);
    totalRow->addWidget(net);
    root->addLayout(totalRow);
    root->addSpacing(Sp::sm);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Sp::sm);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    AppTheme::setButtonKind(done_, AppTheme::ButtonKind::text);
    print_ = new QPushButton(printIcon(c.primary), QStringLiteral("Print Invoice"), this);
    AppTheme::setButtonKind(print_, AppTheme::ButtonKind::outlined);
    newSale_ = new QPushButton(QStringLiteral("New Sale"), this);
    AppTheme::setButtonKind(newSale_, AppTheme::ButtonKind::filled);
    // Makes New Sale the button Enter presses while no other button has the focus.
    newSale_->setDefault(true);
    // done() is QDialog's method and done_ the button. Each of the three buttons closes the dialog
    // with its own code, while Esc ends it with QDialog::Rejected (0).
    connect(done_, &QPushButton::clicked, this, [this] { done(kDone); });
    // Printing is not done here: the click only closes the dialog with kPrintInvoice, and whoever
    // reads the result has to print.
    connect(print_, &QPushButton::clicked, this, [this] { done(kPrintInvoice); });
    connect(newSale_, &QPushButton::clicked, this, [this] { done(kNewSale); });
    buttons->addWidget(done_);
    // The stretch holds Done at the left edge, apart from the two buttons at the right.
    buttons->addStretch(1);
    buttons->addWidget(print_);
    buttons->addWidget(newSale_);
    root->addLayout(buttons);
}

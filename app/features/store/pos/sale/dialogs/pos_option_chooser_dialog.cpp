/*
 * Shows a product's options in a table and turns Enter or a click into one choice. The constructor
 * fills the table from options_, and choose() uses the table row as the index into that same
 * vector, so the rows must stay in the vector's order. A choice is stored in chosen_ before the
 * dialog accepts, and Cancel or Esc rejects with chosen_ still empty.
 */
#include "features/store/pos/sale/dialogs/pos_option_chooser_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/money_format.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Whole amounts are shown without decimals and others with two: 12 gives "12" and 2.5 gives
// "2.50".
QString stockText(double stock) { return QString::number(stock, 'f', stock == static_cast<int64_t>(stock) ? 0 : 2); }

QTableWidgetItem *optionCell(const QString &text, Qt::Alignment align) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

} // namespace

// An own price of 0 counts as not set: with 0 on the option and 120 on the product the result is
// 120. When neither has a price it is 0.
double PosOptionChooserDialog::priceOf(const LocalProductOption &option, const LocalProduct &product) {
    if (option.price && *option.price > 0) return *option.price;
    return product.price.value_or(0);
}

PosOptionChooserDialog::PosOptionChooserDialog(const LocalProduct &product, std::vector<LocalProductOption> options,
                                               QWidget *parent)
    : QDialog(parent), options_(std::move(options)) {
    using Sp = AppTheme::Spacing;
    setObjectName(QStringLiteral("posOptionChooser"));
    setWindowTitle(QStringLiteral("Choose an option"));

    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(Sp::xl, Sp::xl, Sp::xl, Sp::lg);
    body->setSpacing(Sp::md);
    auto *title = new QLabel(QStringLiteral("Choose an option"), this);
    AppTheme::setTextRole(title, AppTheme::TextRole::title);
    auto *productName = new QLabel(QString::fromStdString(product.name), this);
    productName->setObjectName(QStringLiteral("posOptionProduct"));
    // Without this a QLabel guesses the format, and a name that looks like markup would be
    // rendered as rich text.
    productName->setTextFormat(Qt::PlainText);
    productName->setWordWrap(true);
    AppTheme::setTextRole(productName, AppTheme::TextRole::subtitle);
    body->addWidget(title);
    body->addWidget(productName);

    // The three columns follow the Column enum, whose values 0 to 2 serve as the column indexes
    // below.
    table_ = new QTableWidget(static_cast<int>(options_.size()), 3, this);
    table_->setObjectName(QStringLiteral("posOptionTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Option"), QStringLiteral("Price"), QStringLiteral("Stock")});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(false);
    // The whole chosen row reads as chosen, the window active or not.
    const AppTheme::Colors colors = AppTheme::light().colors();
    // The arguments go by placeholder number, not by place in the text: %1 is the highlight, %2
    // the text colour and %3 the plain background, although %3 comes first.
    table_->setStyleSheet(QStringLiteral("QTableWidget::item { padding: 0 6px; background: %3; }"
                                         "QTableWidget::item:selected { background: %1; color: %2; }")
                              .arg(colors.highlightRow.name(), colors.onSurface.name(), colors.surface.name()));
    table_->verticalHeader()->setDefaultSectionSize(AppTheme::Size::listRow);
    table_->horizontalHeader()->setSectionResizeMode(name, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(price, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(stock, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The header items exist only because setHorizontalHeaderLabels() created them above; before
    // that call this would dereference null. Their own alignment overrides the left default, to
    // match the right-aligned cells.
    for (int column : {price, stock}) table_->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int row = 0; row < static_cast<int>(options_.size()); ++row) {
        const LocalProductOption &o = options_[static_cast<size_t>(row)];
        table_->setItem(row, name, optionCell(QString::fromStdString(o.name), Qt::AlignLeft));
        table_->setItem(row, price, optionCell(MoneyFormat::inr(priceOf(o, product)), Qt::AlignRight));
        table_->setItem(row, stock, optionCell(stockText(o.stock), Qt::AlignRight));
        // Only the colour changes: a row without stock can still be chosen, as choose() does not
        // look at the stock.
        if (o.stock <= 0) table_->item(row, stock)->setForeground(AppTheme::light().colors().error);
    }
    // An empty list still gets the height of one row, 3 options get 3, and 20 get 8 with the rest
    // reached by scrolling. The sum below relies on the row height set above and adds the frame's
    // top and bottom edges.
    const int rows = std::clamp(static_cast<int>(options_.size()), 1, kVisibleRows);
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() + rows * AppTheme::Size::listRow +
                           2 * table_->frameWidth());
    body->addWidget(table_);

    auto *hint = new QLabel(QStringLiteral("\u2191 \u2193 to move \u00b7 Enter to add \u00b7 Esc to cancel"), this);
    hint->setObjectName(QStringLiteral("posOptionHint"));
    AppTheme::setTextRole(hint, AppTheme::TextRole::caption);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("posOptionCancel"));
    AppTheme::setButtonKind(cancel, AppTheme::ButtonKind::text);
    cancel->setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog are auto-default, so Enter could otherwise press Cancel. With no
    // focus policy either, the button does not take the keyboard from the table.
    cancel->setAutoDefault(false);
    cancel->setFocusPolicy(Qt::NoFocus);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *footer = new QHBoxLayout;
    footer->addWidget(hint, 1);
    footer->addWidget(cancel);
    body->addLayout(footer);

    // Enter on the current row and a click on any row choose it.
    connect(table_, &QAbstractItemView::activated, this, [this](const QModelIndex &at) { choose(at.row()); });
    // Where the platform activates items on a single click, one click raises both signals; the
    // second call then stops at the chosen_ test in choose().
    connect(table_, &QAbstractItemView::clicked, this, [this](const QModelIndex &at) { choose(at.row()); });
    setFixedWidth(kWidth);
    if (!options_.empty()) {
        // The current cell is where the arrow keys start and what Enter acts on. An empty table
        // has no such cell, hence the test.
        table_->setCurrentCell(0, name);
        table_->selectRow(0);
    }
    table_->setFocus();
}

void PosOptionChooserDialog::choose(int row) {
    // The first choice stands, and a row outside the vector is ignored.
    if (row < 0 || row >= static_cast<int>(options_.size()) || chosen_) return;
    chosen_ = options_[static_cast<size_t>(row)];
    accept();
}

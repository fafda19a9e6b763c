/*
 * Builds and drives the dialog frame shared by paged, sortable lists. A click in the toolbar, a
 * head or the footer changes state_ and then calls rebuild(), which the subclass supplies. The
 * title, page texts and empty text are worked out from filtered_, so that must be up to date
 * before syncFrame runs. buildFrame has to come before syncFrame, relinkTabs and showsTable,
 * because it creates the widgets they use. A row's action runs either after the dialog has closed
 * or before it closes.
 */
#include "features/store/pos/held/pos_list_modal.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "features/store/pos/held/pos_held_orders_dialog.h"
#include "features/store/pos/held/pos_table_maker_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace pos_held_table;

// Leaves the widget pointers null; the subclass calls buildFrame when it is ready for it.
PosListModal::PosListModal(TableMakerState state, QWidget *parent) : QDialog(parent), state_(std::move(state)) {}

PosListModal::~PosListModal() = default;

// accept() and reject() both end here, so this one place records each way of closing. The flag is
// set before the base call, whose signals may reach code that asks isClosed().
void PosListModal::done(int result) {
    closed_ = true;
    QDialog::done(result);
}

bool PosListModal::showsTable() const { return stack_->currentWidget() == table_; }

void PosListModal::buildFrame(const QIcon &icon, const QString &namePrefix, const QString &emptyName,
                              const std::function<void()> &extendToolbar) {
    using T = AppTheme;
    const auto &c = T::light().colors();
    // The selector keeps the white background to this dialog and off its children. It reads
    // objectName() now, so the name must be set before buildFrame is called.
    setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(objectName()));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    const ListTitleBar bar = buildListTitleBar(icon, namePrefix, this);
    title_ = bar.title;
    closeX_ = bar.closeX;
    root->addWidget(bar.bar);

    TableMakerToolbar::Actions actions;
    // Each of these setters goes back to page 1, so rebuild() lists the new result from its start.
    actions.pageSize = [this](int size) { state_.setPageSize(size); rebuild(); };
    actions.searchColumn = [this](QString key) { state_.setSearchColumn(std::move(key)); rebuild(); };
    actions.chooseOperator = [this](QString key) { state_.setOperator(std::move(key)); rebuild(); };
    actions.searchText = [this](QString t) { state_.setSearchText(std::move(t)); rebuild(); };
    toolbar_ = buildTableMakerToolbar(state_, std::move(actions), this);
    // Runs once toolbar_ is set, so the callback can reach it through toolbar().
    if (extendToolbar) extendToolbar();
    root->addWidget(toolbar_);

    stack_ = new QStackedWidget(this);
    // The widths follow the order of the heads below, data columns first and the action column
    // last; the two lists must stay in step.
    std::vector<double> widths;
    for (const TableMakerColumn &col : state_.columns()) widths.push_back(col.width);
    widths.push_back(state_.actionColumn().width);
    table_ = new TableMakerTable(std::move(widths), stack_);
    std::vector<QWidget *> heads;
    for (const TableMakerColumn &col : state_.columns()) {
        auto *head = new HeldSortHead(col);
        connect(head, &HeldSortHead::clicked, this, [this, key = col.key] {
            state_.toggleSort(key);
            rebuild();
        });
        heads_.push_back(head);
        heads.push_back(head);
    }
    // Gets no click handler, so it never sorts, but it joins heads_ to be kept in sync with the
    // others.
    auto *actionHead = new HeldSortHead(state_.actionColumn());
    heads_.push_back(actionHead);
    heads.push_back(actionHead);
    table_->setHeads(std::move(heads));
    empty_ = new QLabel(text::kNoMatch, stack_);
    empty_->setObjectName(emptyName);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(T::hex(c.onSurfaceMuted)));
    stack_->addWidget(table_);
    stack_->addWidget(empty_);
    root->addWidget(stack_, 1);

    // The lambdas read the size of filtered_ at the click, so paging follows the latest search.
    footer_ = new TableMakerFooter(
        [this] { state_.previousPage(int(filtered_.size())); rebuild(); },
        [this] { state_.nextPage(int(filtered_.size())); rebuild(); }, [this] { reject(); }, this);
    root->addWidget(footer_);

    connect(closeX_, &QPushButton::clicked, this, &QDialog::reject);
    toolbar_->searchField()->setFocus();
}

void PosListModal::syncFrame(const QString &titlePrefix) {
    const int n = int(filtered_.size());
    title_->setText(state_.title(titlePrefix, n));
    toolbar_->sync(state_);
    for (HeldSortHead *head : heads_) {
        // At most the sorted column gets a direction; the other heads are given none, which clears
        // an earlier mark.
        const bool sorted = head->column().key == state_.sortColumn();
        head->setState(head->column().key == state_.searchColumn(),
                       sorted ? std::optional<QString>(state_.sortDirection()) : std::nullopt);
    }
    footer_->sync(state_.footer(n));
    // The cast gives both branches one type, as a label pointer and a table pointer have none in
    // common.
    stack_->setCurrentWidget(n == 0 ? static_cast<QWidget *>(empty_) : table_);
}

// Takes the buttons of the rows present now, so it has to run again once the rows are replaced.
void PosListModal::relinkTabs() {
    std::vector<QWidget *> chain = {closeX_};
    for (QWidget *w : toolbar_->tabChain()) chain.push_back(w);
    // While the empty text shows, heads and rows are hidden and would be dead stops in the chain.
    if (showsTable()) {
        for (HeldSortHead *head : heads_)
            if (head->column().orderable) chain.push_back(head);
        for (TableMakerRowView *row : table_->rows())
            for (QPushButton *b : row->findChildren<QPushButton *>(Qt::FindChildrenRecursively)) chain.push_back(b);
    }
    for (QWidget *w : footer_->tabChain()) chain.push_back(w);
    // Qt links tab stops in pairs, so each widget is tied to the one before it, in chain order.
    for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Closes even when there is no handler. Handler and row are passed as coroutine parameters, not
// captured, because the lambda object is gone by the time a suspended coroutine resumes.
void PosListModal::closeThenRun(Handler handler, Json row) {
    accept();
    if (!handler) return;
    // The dialog is closed and may be gone before the handler ends: nothing of it is used.
    async::detached([](Handler h, Json r) -> QCoro::Task<void> { co_await h(std::move(r)); }(std::move(handler),
                                                                                              std::move(row)));
}

void PosListModal::runThenClose(Handler handler, Json row) {
    // The list may be closed or destroyed while the handler is awaited. The QPointer covers
    // destruction, and closed_ prevents a second accept() after the user has closed it. Without a
    // handler the list just closes.
    async::detached([](QPointer<PosListModal> self, Handler h, Json r) -> QCoro::Task<void> {
        if (h) co_await h(std::move(r));
        if (self && !self->closed_) self->accept();
    }(QPointer<PosListModal>(this), std::move(handler), std::move(row)));
}

// `dialog` must not be null on entry. It is tested again after the wait, since its parent may have
// destroyed it meanwhile; deleteLater() leaves the deletion to the event loop, after the current
// calls have returned.
QCoro::Task<void> PosListModal::showOver(QPointer<PosListModal> dialog) {
    dialog->resize(listDialogSize(dialog->parentWidget()));
    co_await showAppDialog(dialog, RouteOptions{{}, false});
    if (dialog) dialog->deleteLater();
}

#pragma once
// The scan and search row above the cart: scan button, the one field that takes both a
// scanner's codes and typed names, the add button, "+ Add new item" (only with a
// quick-add form), and the suggestion list under it, which takes no focus so the
// keyboard stays in the field. It also runs the controller's scan-focus requests while
// the standard layout is in use (the keyboard-first layout runs its own).
#include "features/store/pos/screen/pos_scan_focus.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

class PosSaleController;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

class PosProductSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit PosProductSearchBar(PosSaleController *controller, QWidget *parent = nullptr);

    // The field the scan focus goes to in the standard layout ("std_barcode_scan").
    QLineEdit *scanField() const { return field_; }
    PosScanFocus *scanFocus() const { return scanFocus_; }

    QToolButton *scanButton() const { return scanButton_; }
    QToolButton *addButton() const { return addButton_; }
    QPushButton *addNewItemButton() const { return addNew_; }
    QFrame *suggestionList() const { return list_; }
    // The suggestion entries in list order (clickable, never focused).
    const std::vector<QWidget *> &suggestionEntries() const { return entries_; }

    // "12.0", "0.5": a stock or rate with at least one decimal.
    static QString shortReal(double value);

private:
    void refresh();
    void scheduleSuggestions();
    void rebuildSuggestions();
    void makeEntry();

    struct Entry {
        QFrame *frame = nullptr;
        QFrame *divider = nullptr;  // above the entry; none for the first
        QLabel *name = nullptr;
        QLabel *meta = nullptr;
        QLabel *price = nullptr;
        int64_t productId = 0;
    };

    QPointer<PosSaleController> controller_;
    QToolButton *scanButton_;
    QLineEdit *field_;
    QToolButton *addButton_;
    QPushButton *addNew_;
    QFrame *list_;
    QVBoxLayout *listLayout_;
    std::vector<Entry> pool_;
    std::vector<QWidget *> entries_;
    std::vector<int64_t> shownIds_;
    PosScanFocus *scanFocus_;
    bool suggestionsQueued_ = false;
};

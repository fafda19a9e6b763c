#pragma once
// The sale screen's lookups over the store's products, lowered once when the list is
// taken: a scanner types a whole code in a few milliseconds and every keystroke searches
// the list, so nothing may be converted, or searched product by product, per keystroke.
#include "data/local/local_product.h"

#include <QHash>
#include <QString>
#include <vector>

class PosProductIndex {
public:
    void rebuild(const std::vector<LocalProduct> &products);

    // The first product, in list order, whose code or custom code equals q (lower case,
    // compared untrimmed); -1 when none.
    int exactCode(const QString &q) const;
    // The positions, in list order, whose name or either code contains q (lower case);
    // at most `limit` of them.
    std::vector<int> containing(const QString &q, int limit) const;

private:
    // Every product's lowered name and codes, each ended by a separator no typed text
    // holds, in one text searched in a single pass.
    QString text_;
    std::vector<qsizetype> starts_;  // where each product's part begins
    QHash<QString, int> firstByCode_;
};

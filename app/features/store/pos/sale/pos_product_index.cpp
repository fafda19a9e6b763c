#include "features/store/pos/sale/pos_product_index.h"

#include <QStringMatcher>
#include <algorithm>

namespace {
constexpr QChar kFieldEnd = QChar(0x1F);
QString lowered(const std::optional<std::string> &s) { return s ? QString::fromStdString(*s).toLower() : QString(); }
} // namespace

void PosProductIndex::rebuild(const std::vector<LocalProduct> &products) {
    text_.clear();
    starts_.clear();
    starts_.reserve(products.size());
    firstByCode_.clear();
    firstByCode_.reserve(qsizetype(products.size() * 2));
    for (const LocalProduct &p : products) {
        const int at = int(starts_.size());
        starts_.push_back(text_.size());
        const QString sku = lowered(p.sku), custom = lowered(p.skuCustom);
        text_ += QString::fromStdString(p.name).toLower() + kFieldEnd + sku + kFieldEnd + custom + kFieldEnd;
        // The earlier product keeps a code both carry, as a walk down the list would find.
        for (const QString *code : {&sku, &custom})
            if (!code->isEmpty() && !firstByCode_.contains(*code)) firstByCode_.insert(*code, at);
    }
}

int PosProductIndex::exactCode(const QString &q) const { return firstByCode_.value(q, -1); }

std::vector<int> PosProductIndex::containing(const QString &q, int limit) const {
    std::vector<int> out;
    if (q.isEmpty() || limit <= 0) return out;
    if (q.contains(kFieldEnd)) {
        // Such a text could match across two fields in the single pass; look field by field.
        for (int i = 0; i < int(starts_.size()) && int(out.size()) < limit; ++i) {
            const qsizetype end = i + 1 < int(starts_.size()) ? starts_[i + 1] : text_.size();
            const QStringView part = QStringView(text_).mid(starts_[i], end - starts_[i]);
            for (QStringView field : part.split(kFieldEnd)) {
                if (field.contains(q)) {
                    out.push_back(i);
                    break;
                }
            }
        }
        return out;
    }
    const QStringMatcher matcher(q);
    qsizetype from = 0;
    while (int(out.size()) < limit) {
        const qsizetype hit = matcher.indexIn(text_, from);
        if (hit < 0) break;
        const int i = int(std::upper_bound(starts_.begin(), starts_.end(), hit) - starts_.begin()) - 1;
        out.push_back(i);
        if (i + 1 >= int(starts_.size())) break;
        from = starts_[i + 1];
    }
    return out;
}

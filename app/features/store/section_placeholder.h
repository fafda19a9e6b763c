#pragma once
// The page of a store section whose screen is not built yet: the section's label in a
// card and a plain note saying so. The router builds it with the store id.
#include <QString>
#include <QWidget>
#include <cstdint>

class SectionPlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kNote = "This section is not built yet.";

    SectionPlaceholder(int64_t storeId, const QString &pageKey, const QString &label, QWidget *parent = nullptr);

    int64_t storeId() const { return storeId_; }
    QString label() const { return label_; }

private:
    int64_t storeId_;
    QString label_;
};

#pragma once
// The point-of-sale screen of one store. For now a page that says the counter screen is
// not built yet; the store shell builds it for the "pos" section.
#include <QWidget>
#include <cstdint>

class PosPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "pos";

    explicit PosPage(int64_t storeId, QWidget *parent = nullptr);

    int64_t storeId() const { return storeId_; }

private:
    int64_t storeId_;
};

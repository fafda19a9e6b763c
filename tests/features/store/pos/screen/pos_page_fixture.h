#pragma once
// The sale page of store 7 over scripted ports, shown in an active window and loaded.
// The keyboard-first layout's timers run on the test's time (timers->advance).
#include "core/theme/app_theme.h"
#include "features/store/pos/sale/pos_sale_fixture.h"
#include "features/store/pos/screen/pos_address_section.h"
#include "features/store/pos/screen/pos_customer_section.h"
#include "features/store/pos/screen/pos_cart_table.h"
#include "features/store/pos/screen/pos_customer_payment_card.h"
#include "features/store/pos/screen/pos_legacy_timers_fake.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_price_details_card.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "support/await.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace pos_sale_testing {

class PosPageFixture : public PosSaleFixture {
protected:
    void SetUp() override {
        PosSaleFixture::SetUp();
        AppTheme::light().apply(qApp);
        PosLegacyView::setTimers(timers);
    }
    void TearDown() override {
        page.reset();
        PosLegacyView::setTimers(nullptr);
        PosSaleFixture::TearDown();
    }

    // The page, shown and loaded; `beforeStart` may set hooks on its controller.
    PosPage &open(QSize size = QSize(1280, 800), std::function<void(PosSaleController &)> beforeStart = {}) {
        page = std::make_unique<PosPage>(kStore, fakes.ports(), nullptr);
        if (beforeStart) beforeStart(*page->controller());
        page->resize(size);
        page->show();
        page->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
        EXPECT_TRUE(testing_support::pollUntil([&] { return page->standardLayout() || page->legacyView(); }));
        if (page->searchBar()) page->searchBar()->scanFocus()->setTimings(PosScanFocusTimings{}.scaled(10));
        QApplication::processEvents();
        return *page;
    }
    PosSaleController &ctl() { return *page->controller(); }
    PosSaleChannelSection &channel() { return *page->saleChannelSection(); }
    PosAddressSection &address() { return *channel().addressSection(); }

    // A key press as the keyboard sends it to the focused field.
    bool press(Qt::Key key, bool autoRepeat = false) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : page.get();
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    std::unique_ptr<PosPage> page;
    std::shared_ptr<FakeLegacyTimers> timers = std::make_shared<FakeLegacyTimers>(steady);
};

} // namespace pos_sale_testing

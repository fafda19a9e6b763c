// Renders the buyer-approval wait in its states over a window of 1280x800 and 1920x1080
// into the temp folder for a person to look at; a cheap check that each state shows its
// texts and buttons, each label at its full height.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "data/api/api_client.h"
#include "features/store/pos/sale/dialogs/pos_handshake_dialog.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/test_env.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace pos_handshake_dialog_render_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// Twelve dialogs with their replies on one thread: on a busy machine a state can take a
// while to show, so each is waited for with a generous cap.
constexpr std::chrono::seconds kCap(30);

bool showsText(const QWidget *w, const QString &text) {
    for (const QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == text) return true;
    return false;
}
// The visible labels shorter than their text needs at their width, as "text (height < needed)".
QStringList clippedLabels(const QWidget *w) {
    QStringList out;
    for (const QLabel *l : w->findChildren<QLabel *>()) {
        if (!l->isVisible()) continue;
        const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
        if (l->height() < needed) out << QStringLiteral("%1 (%2 < %3)").arg(l->text()).arg(l->height()).arg(needed);
    }
    return out;
}
const QPushButton *button(const QWidget *w, const QString &text) {
    for (const QPushButton *b : w->findChildren<QPushButton *>())
        if (b->isVisible() && QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&")) == text) return b;
    return nullptr;
}

TEST(PosHandshakeDialogRender, EachStateAtTwoWindowSizes) {
    AppTheme::light().apply(qApp);
    enum class State { waiting, quote, insufficient, quoteFailed, sent, accepted };
    const std::vector<std::pair<State, const char *>> states = {
        {State::waiting, "waiting"},          {State::quote, "quote"}, {State::insufficient, "insufficient"},
        {State::quoteFailed, "quote_failed"}, {State::sent, "sent"},   {State::accepted, "accepted"}};
    const std::string statusPath = "/api/desktop/stores/7/pos/cc-handshake/41";
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        for (const auto &[state, name] : states) {
            SCOPED_TRACE(name);
            testing_support::TestEnv env;
            FakeMarketplace server;
            ApiClient client(server.origin());
            client.token = server.issueToken();
            auto &store = server.store(7);
            FakeMarketplace::Handshake h;
            h.id = 41;
            h.buyerUserId = 5;
            store.handshakes[41] = h;
            if (state == State::insufficient) store.smsWalletBalance = 1.0;
            if (state == State::accepted) server.settleHandshake(7, 41, 1);
            if (state == State::quoteFailed) server.script("GET", statusPath + "/sms-quote", FakeMarketplace::fail(503, "SMS gateway is down."));
            // A waiting text of its own tells when the first status reply was applied: a
            // later one would overwrite the text of the OTP send.
            if (state == State::sent)
                server.script("GET", statusPath,
                              FakeMarketplace::ok(Json{{"handshake_id", 41}, {"is_confirm", 0},
                                                       {"mesg", "Buyer has not confirmed yet."}}));

            QWidget window;
            window.resize(size);
            window.show();
            PosHandshakeWaitDialog::Fields fields;
            fields.storeId = 7;
            fields.handshakeId = 41;
            fields.amountLabel = QStringLiteral("₹1,250.00");
            fields.validityMinutes = 10;
            fields.hasPushDevice = state == State::waiting || state == State::accepted;
            auto *d = new PosHandshakeWaitDialog(fields, DesktopStoreApi(client), nullptr, &window,
                                                 std::chrono::seconds(60), std::chrono::seconds(60));
            d->show();
            d->move(window.mapToGlobal(QPoint((size.width() - d->width()) / 2, (size.height() - d->height()) / 2)));
            auto &w = d->wait();
            // Each state is waited for by what it shows, not by the wait's flags: the
            // widgets of a new state exist once the change was applied.
            switch (state) {
            case State::waiting:
                ASSERT_TRUE(pollUntil([&] { return !server.requestsTo("GET", statusPath).empty(); }, kCap));
                ASSERT_TRUE(pollUntil([&] { return button(d, "Load OTP SMS cost"); }, kCap));
                EXPECT_EQ(d->titleText(), "Buyer Handshake");
                EXPECT_FALSE(button(d, "Continue & Send OTP")->isEnabled());
                break;
            case State::quote:
                ASSERT_TRUE(pollUntil([&] { return showsText(d, "SMS cost: ₹1.50"); }, kCap));
                EXPECT_EQ(d->titleText(), "OTP SMS confirm");
                EXPECT_TRUE(showsText(d, "Wallet: ₹10.00 → ₹8.50"));
                EXPECT_TRUE(showsText(d, "Mode: DUMMY (OTP logged on server)."));
                EXPECT_TRUE(button(d, "Continue & Send OTP")->isEnabled());
                break;
            case State::insufficient:
                ASSERT_TRUE(pollUntil([&] { return showsText(d, "Insufficient wallet balance. Recharge first."); }, kCap));
                EXPECT_FALSE(button(d, "Continue & Send OTP")->isEnabled());
                break;
            case State::quoteFailed:
                ASSERT_TRUE(pollUntil([&] { return showsText(d, "SMS gateway is down."); }, kCap));
                EXPECT_TRUE(button(d, "Retry quote"));
                EXPECT_FALSE(button(d, "Continue & Send OTP")->isEnabled());
                break;
            case State::sent:
                ASSERT_TRUE(pollUntil([&] { return w.canAfford() && w.statusText() == "Buyer has not confirmed yet."; }, kCap));
                awaitOrFail(w.confirmAndSendOtpSms(), kCap);
                ASSERT_TRUE(pollUntil([&] { return button(d, "Resend quote"); }, kCap));
                EXPECT_TRUE(showsText(d, "OTP SMS sent — enter OTP with customer / wait for confirm…"));
                EXPECT_TRUE(showsText(d, "OTP SMS sent. Ask customer for the code / wait for Accept."));
                EXPECT_FALSE(button(d, "Continue & Send OTP"));
                break;
            case State::accepted:
                ASSERT_TRUE(pollUntil([&] { return showsText(d, "Handshake Accepted — placing order…"); }, kCap));
                EXPECT_FALSE(button(d, "Cancel")->isEnabled());
                break;
            }
            QApplication::processEvents();
            d->move(window.mapToGlobal(QPoint((size.width() - d->width()) / 2, (size.height() - d->height()) / 2)));
            EXPECT_EQ(d->width(), PosHandshakeWaitDialog::kWidth);
            EXPECT_LE(d->height(), size.height());
            EXPECT_EQ(clippedLabels(d).join(u"; ").toStdString(), "");
            const QString tag = QStringLiteral("%1_%2x%3").arg(name).arg(size.width()).arg(size.height());
            EXPECT_GT(QFileInfo(render_util::saveComposite(&window, {d}, "handshake_" + tag)).size(), 0);
            delete d;
        }
    }
}

} // namespace

} // namespace pos_handshake_dialog_render_test

// New offers and posts: the payloads, the dialogs by keyboard, what a save sends to the
// marketplace, and that a cancelled or closed dialog sends nothing.
#include "features/store/marketing/offer_pages.h"
#include "features/store/records/record_list_page.h"
#include "features/sync/mutation_helper.h"
#include "features/sync/sync_app_fixture.h"
#include "support/shown_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace offer_pages_test {

using namespace sync_app_test;
using namespace offer_pages;

// Compares the whole dumped text, so the order of the keys and the fixed fields are pinned along
// with the values. A new or moved field has to be changed here and in the keyboard test below.
TEST(OfferPayloads, DiscountReadingsAndTrimming) {
    const Json diwali = offerPayload("Diwali", "10");
    EXPECT_EQ(diwali.dump(),
              R"({"name":"Diwali","discount_type":1,"discount_value":10.0,"pos":1,"online":1,"is_active":true})");
    // The type is checked separately because a JSON comparison treats 10 and 10.0 as equal, while
    // the dumped text differs.
    EXPECT_TRUE(diwali["discount_value"].is_number_float());
    // Text that is no finite number gives 0.0, and that includes "nan" and "inf", which many
    // number parsers accept. Blanks around a number are ignored, an exponent is read (1e1 is 10),
    // and a negative value passes through without being raised to zero.
    const std::pair<const char *, double> discounts[] = {
        {" 12.5 ", 12.5}, {"ten", 0.0}, {"nan", 0.0}, {"inf", 0.0}, {"", 0.0}, {"-5", -5.0}, {"1e1", 10.0}};
    for (const auto &[text, want] : discounts) {
        const Json p = offerPayload("x", text);
        EXPECT_TRUE(p["discount_value"].is_number_float()) << text;
        EXPECT_EQ(p["discount_value"].get<double>(), want) << text;
    }
    // Trimming touches only the two ends: the offer name loses its trailing line break, while the
    // breaks between l1, l2 and l3 survive in the post.
    EXPECT_EQ(offerPayload("  Big Sale \n", "10")["name"], "Big Sale");
    EXPECT_EQ(postPayload("  l1\nl2\nl3  ").dump(), R"({"body":"l1\nl2\nl3"})");
    EXPECT_EQ(postPayload("   ").dump(), R"({"body":""})");
}

namespace {

using testing_support::shownDialog;

// Drives the real pages and dialogs with mouse and key events against the fixture's server. Tests
// open a dialog through press() and read what the list shows through titles().
class OfferPagesTest : public SyncAppFixture {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        // With the window already visible, a page created later stays hidden until its own show()
        // is called, which is why each test calls it.
        root->show();
    }
    void TearDown() override {
        // Closes whatever a failed ASSERT left open, so that no dialog outlives the fixture it was
        // opened from.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
        SyncAppFixture::TearDown();
    }
    // Clicks and then polls, since the dialog need not be up when the click returns. On a timeout
    // the result is null, so each caller asserts before using it.
    template <typename D> D *press(QPushButton *button) {
        QTest::mouseClick(button, Qt::LeftButton);
        D *d = nullptr;
        pollUntil([&] { return (d = shownDialog<D>()) != nullptr; });
        return d;
    }
    // Reads the display text of the model's first column, row by row; an empty model gives an
    // empty list.
    static QStringList titles(RecordListPage *list) {
        QStringList out;
        auto *m = list->list()->model();
        for (int i = 0; i < m->rowCount(); ++i) out << m->index(i, 0).data().toString();
        return out;
    }
};

} // namespace

TEST_F(OfferPagesTest, ANewOfferByKeyboardIsSentAsTypedAndListedAfterTheSync) {
    auto *offers = new OffersPage(kStore, page);
    offers->resize(1000, 600);
    offers->show();
    EXPECT_EQ(offers->newButton()->text(), "New offer");
    EXPECT_FALSE(offers->newButton()->icon().isNull());
    // The first load is finished before anything is saved, so the offer found at the end has come
    // with a later refresh.
    ASSERT_TRUE(pollUntil([&] { return !offers->list()->loading(); }));

    auto *d = press<OfferDialog>(offers->newButton());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "New offer");
    EXPECT_EQ(d->nameField()->text(), "");
    EXPECT_EQ(d->discountField()->text(), "10");
    EXPECT_EQ(d->saveButton()->text(), "Save");
    // Focus arrives with window activation, which is asynchronous, so it is polled. The later
    // moves between fields happen while the key event is handled and are checked at once.
    ASSERT_TRUE(pollUntil([&] { return d->nameField()->hasFocus(); }));
    // Enter walks Name, Discount %, then the save button, which Enter presses.
    QTest::keyClicks(d->nameField(), "Diwali");
    QTest::keyClick(d->nameField(), Qt::Key_Return);
    ASSERT_TRUE(d->discountField()->hasFocus());
    QTest::keyClick(d->discountField(), Qt::Key_Return);
    ASSERT_TRUE(d->saveButton()->hasFocus());
    QTest::keyClick(d->saveButton(), Qt::Key_Return);

    ASSERT_TRUE(pollUntil([&] { return pushesOf("offer.upsert") == 1; }, std::chrono::seconds(10)));
    const auto &pushes = server.store(kStore).pushes;
    const auto sent = std::find_if(pushes.begin(), pushes.end(), [](const auto &p) { return p.op == "offer.upsert"; });
    // The discount field was never edited, so its default "10" arrives as 10.0. The text equals
    // what offerPayload("Diwali", "10") gives in the first test, so nothing is added or lost
    // between the dialog and the server.
    EXPECT_EQ(sent->payload.dump(),
              R"({"name":"Diwali","discount_type":1,"discount_value":10.0,"pos":1,"online":1,"is_active":true})");
    // The pointer is tested first because no snack may have been shown yet while polling.
    ASSERT_TRUE(pollUntil([&] { return snacks.last() && snacks.last()->text == MutationHelper::kSyncedText; }));
    // The sync that follows the save brings it back into the list.
    ASSERT_TRUE(pollUntil([&] { return titles(offers->list()).contains("Diwali"); }, std::chrono::seconds(20)));
}

TEST_F(OfferPagesTest, CancelEscOrClosingSendsNothing) {
    auto *offers = new OffersPage(kStore, page);
    auto *posts = new PostsPage(kStore, page);
    offers->show();
    posts->show();
    // The final check compares against this count and not against zero, so pushes made before the
    // dialogs open do not matter.
    const size_t before = server.requestsTo("POST", kPush).size();

    auto *o = press<OfferDialog>(offers->newButton());
    ASSERT_NE(o, nullptr);
    QTest::keyClicks(o->nameField(), "Nope");
    QTest::mouseClick(o->findChild<QPushButton *>("dialogCancel"), Qt::LeftButton);
    // The old dialog must be gone before the next press(), which could otherwise find it again
    // instead of the new one.
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<OfferDialog>(); }));

    o = press<OfferDialog>(offers->newButton());
    ASSERT_NE(o, nullptr);
    // Each dialog starts from the defaults.
    EXPECT_EQ(o->nameField()->text(), "");
    // Escape is sent to the dialog itself and not to one of its fields.
    QTest::keyClick(o, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<OfferDialog>(); }));

    auto *p = press<PostDialog>(posts->newButton());
    ASSERT_NE(p, nullptr);
    QTest::keyClicks(p->messageField(), "draft");
    p->close();
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<PostDialog>(); }));

    // Something that must not happen cannot be polled for, so the event loop runs for 50 ms to let
    // a stray request show itself. The two checks after it cover both routes: nothing posted and
    // nothing left in the outbox.
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(server.requestsTo("POST", kPush).size(), before);
    EXPECT_EQ(pendingRows(), 0);
}

TEST_F(OfferPagesTest, APostKeepsItsLineBreaksAndAnOfflineOneIsQueued) {
    auto *posts = new PostsPage(kStore, page);
    posts->show();
    ASSERT_TRUE(pollUntil([&] { return !posts->list()->loading(); }));
    // The connection is cut only after the first load has finished, so the list has settled and
    // the post is the only thing that has to wait.
    goOffline();

    auto *d = press<PostDialog>(posts->newButton());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "New post");
    EXPECT_EQ(d->postButton()->text(), "Post");
    ASSERT_TRUE(pollUntil([&] { return d->messageField()->hasFocus(); }));
    // Enter in the message breaks the line.
    QTest::keyClicks(d->messageField(), "  l1");
    QTest::keyClick(d->messageField(), Qt::Key_Return);
    QTest::keyClicks(d->messageField(), "l2");
    QTest::keyClick(d->messageField(), Qt::Key_Return);
    QTest::keyClicks(d->messageField(), "l3  ");
    ASSERT_TRUE(d->messageField()->hasFocus());
    // The field still holds the outer blanks. They are removed when the payload is built, as the
    // queued body further down shows.
    EXPECT_EQ(d->messageField()->toPlainText(), "  l1\nl2\nl3  ");
    // Return only breaks lines in this field, so the post is sent by clicking the button.
    QTest::mouseClick(d->postButton(), Qt::LeftButton);

    ASSERT_TRUE(pollUntil([&] { return pendingRows() == 1; }));
    const Json row = outboxRows().front();
    // The outbox column "direction" holds the operation's name, the same text that pushesOf()
    // counts on the server side.
    EXPECT_EQ(row["direction"], "post.create");
    // The payload is stored as JSON text inside the row, so it has to be parsed once more before
    // its body can be read.
    EXPECT_EQ(Json::parse(row["payload"].get<std::string>())["body"], "l1\nl2\nl3");
    // Queued, not on the server: the list has nothing yet.
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(titles(posts->list()).isEmpty());
    EXPECT_EQ(pushesOf("post.create"), 0);
}

} // namespace offer_pages_test

// The editor's description step against a real database and the fake marketplace: the
// HTML field bound to the form, and "Beautify with AI" with each of its outcomes.
#include "core/utils/async.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/html_description_editor.h"
#include "features/store/products/editor/product_edit_description_step.h"
#include "product_edit_fixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace product_edit_description_test {

using namespace product_edit_test;
namespace desc = product_edit_description;
namespace dtxt = product_edit_description::text;

namespace {

// Drives the description step through its real widgets. The finders look the widgets up by object
// name in the current step body on each call, so a test can switch steps and ask again.
class ProductEditDescriptionTest : public ProductEditFixture {
protected:
    QPushButton *beautifyButton() const {
        return editor->stepBodyWidget()->findChild<QPushButton *>(QString::fromLatin1(desc::kBeautifyButton));
    }
    QString beautifyText() const {
        auto *label = editor->stepBodyWidget()->findChild<QLabel *>(QString::fromLatin1(desc::kBeautifyLabel));
        // A missing label reads as an empty text, which fails a comparison instead of crashing.
        return label ? label->text() : QString();
    }
    QLabel *offlineNotice() const {
        return editor->stepBodyWidget()->findChild<QLabel *>(QString::fromLatin1(desc::kOfflineNotice));
    }
    QPlainTextEdit *field() const {
        return editor->stepBodyWidget()->findChild<QPlainTextEdit *>(QStringLiteral("html_description_field"));
    }
    // The editor on Step 3 with a named product and `text` typed into the field.
    void openOnDescription(const QString &name, const QString &text) {
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_TRUE(openEditor());
        // The name is written straight into the form, since these tests do not exercise the name
        // field.
        editor->form().nameText = name.toStdString();
        clickChip(rules::kDescStep);
        ASSERT_NE(field(), nullptr);
        field()->setFocus();
        // Line breaks are sent as Return presses between the lines, as a user would type them.
        // "a\nb" gives two runs of keys with one Return between, and text without a break sends
        // none.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(field(), Qt::Key_Return);
            QTest::keyClicks(field(), lines[i]);
        }
    }
    std::vector<FakeMarketplace::Request> beautifyRequests() const {
        std::vector<FakeMarketplace::Request> out;
        // The push path takes other operations too, so the requests are narrowed down by the op in
        // their body.
        for (const auto &r : server.requestsTo("POST", kPush))
            if (r.json()["op"] == desc::kOp) out.push_back(r);
        return out;
    }
    // Waits for the flow to end and for a message to show. A message left over from an earlier
    // press would satisfy this too soon, so a test that presses twice clears the bars in between.
    bool beautifyEnds() {
        return pollUntil([this] { return !editor->description()->beautifying() && !snacks.bars.empty(); });
    }
};

} // namespace

TEST_F(ProductEditDescriptionTest, TheFieldIsTheFormsDescriptionAndEnterIsANewLine) {
    const LocalProduct stored = storedProduct({{"id", 905}, {"description", "<p>Old text</p>"}});
    ASSERT_TRUE(openEditor(stored));
    clickChip(rules::kDescStep);
    auto *title = editor->stepBodyWidget()->findChild<QLabel *>(QStringLiteral("productEditStepTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromUtf8("Step 3 \u2014 Description"));
    auto *help = editor->stepBodyWidget()->findChild<QLabel *>(QStringLiteral("productDescriptionHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text().toStdString(), dtxt::kHelp);
    auto *html = editor->stepBodyWidget()->findChild<HtmlDescriptionEditor *>();
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->height(), desc::kEditorHeight);
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->toPlainText(), "<p>Old text</p>");
    // The step opens with the keyboard in the field.
    ASSERT_TRUE(pollUntil([this] { return QApplication::focusWidget() == field(); }));
    // Moves behind the stored text first, so that Return adds a line after it and does not split
    // it.
    field()->moveCursor(QTextCursor::End);
    QTest::keyClick(field(), Qt::Key_Return);
    QTest::keyClicks(field(), "Second line");
    EXPECT_EQ(QApplication::focusWidget(), field());
    // The form follows each key without a save, and Return is stored as a plain newline, not as
    // markup.
    EXPECT_EQ(editor->form().descriptionText, "<p>Old text</p>\nSecond line");

    // The beautify bar stands above the toolbar and the keyboard reaches it.
    ASSERT_NE(beautifyButton(), nullptr);
    EXPECT_EQ(beautifyText().toStdString(), dtxt::kBeautify);
    EXPECT_TRUE(beautifyButton()->isEnabled());
    EXPECT_TRUE(offlineNotice()->isHidden());
    // Both positions are mapped into the HTML editor to be comparable: the button's lower edge
    // must not pass the toolbar's top. It is polled because the layout may settle later.
    EXPECT_TRUE(pollUntil([&] {
        return beautifyButton()->mapTo(html, QPoint(0, 0)).y() + beautifyButton()->height() <=
               html->toolButtons().front()->mapTo(html, QPoint(0, 0)).y();
    }));
    // Strong focus accepts both Tab and a click.
    EXPECT_EQ(beautifyButton()->focusPolicy(), Qt::StrongFocus);

    // Left and shown again, the step shows what was typed.
    clickChip(rules::kPhotosStep);
    clickChip(rules::kDescStep);
    EXPECT_EQ(field()->toPlainText(), "<p>Old text</p>\nSecond line");
}

TEST_F(ProductEditDescriptionTest, OfflineTheButtonWaitsWithTheRedLineAndComesBackOnline) {
    monitor->goOffline();
    // The button follows the connectivity state, so the step is opened once that state has turned
    // offline.
    ASSERT_TRUE(pollUntil([this] { return !connectivity->isOnline(); }));
    openOnDescription("Masala Tea", "strong tea");
    EXPECT_FALSE(beautifyButton()->isEnabled());
    ASSERT_NE(offlineNotice(), nullptr);
    EXPECT_FALSE(offlineNotice()->isHidden());
    EXPECT_EQ(offlineNotice()->text().toStdString(), dtxt::kInternetRequired);

    monitor->goOnline();
    ASSERT_TRUE(pollUntil([this] { return beautifyButton()->isEnabled(); }));
    EXPECT_TRUE(offlineNotice()->isHidden());
    EXPECT_EQ(editor->step(), rules::kDescStep);

    // Asked while the system already knows it is offline: no request.
    monitor->setSilently({platform::ConnectionKind::none});
    QTest::mouseClick(beautifyButton(), Qt::LeftButton);
    ASSERT_TRUE(beautifyEnds());
    EXPECT_EQ(snacks.last()->text, dtxt::kInternetRequired);
    EXPECT_TRUE(beautifyRequests().empty());
    // The outbox is empty too: the press stopped before the product was saved for sending.
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(ProductEditDescriptionTest, NothingIsSentForAnEmptyDescriptionOrANamelessProduct) {
    // Tags, spaces and the &nbsp; entity do not count as content. The lone < in "5 < 6" opens no
    // tag, so that text is not blank.
    EXPECT_TRUE(desc::isBlankDescription("&nbsp;<p> </p>"));
    EXPECT_TRUE(desc::isBlankDescription("<br><b></b>\n"));
    EXPECT_FALSE(desc::isBlankDescription("<p>a</p>"));
    EXPECT_FALSE(desc::isBlankDescription("5 < 6"));

    openOnDescription("Masala Tea", "&nbsp;<p> </p>");
    QTest::mouseClick(beautifyButton(), Qt::LeftButton);
    ASSERT_TRUE(beautifyEnds());
    EXPECT_EQ(snacks.last()->text, dtxt::kWriteFirst);
    EXPECT_EQ(editor->step(), rules::kDescStep);

    // Without this the first message would end the next wait before the second press had its
    // answer.
    snacks.clear();
    // A name made of spaces counts as no name.
    editor->form().nameText = "  ";
    // Real words get the description past the blank check, so the missing name is what stops this
    // press.
    QTest::keyClicks(field(), "real words");
    QTest::mouseClick(beautifyButton(), Qt::LeftButton);
    ASSERT_TRUE(beautifyEnds());
    EXPECT_EQ(snacks.last()->text, dtxt::kSaveFirst);
    // The missing name sends the user back to the first step, whereas the blank description left
    // them on this one.
    EXPECT_EQ(editor->step(), 0);
    EXPECT_TRUE(beautifyRequests().empty());
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(ProductEditDescriptionTest, TheAnswerReplacesTheFieldOfAProductKnownOnlyHere) {
    openOnDescription("Masala Tea", "fresh  leaves\nstrong taste");
    QTest::mouseClick(beautifyButton(), Qt::LeftButton);
    ASSERT_TRUE(beautifyEnds());
    EXPECT_EQ(snacks.last()->text, dtxt::kDone);
    const std::string tidied = "<p>Fresh leaves</p>\n<p>Strong taste</p>";
    EXPECT_EQ(editor->form().descriptionText, tidied);
    EXPECT_EQ(field()->toPlainText().toStdString(), tidied);
    // Saved first, locally only: the request names no product and the text as typed.
    const auto sent = beautifyRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body.toStdString(),
              R"({"op":"product.description.beautify","payload":{"description":"fresh  leaves\nstrong taste"}})");
    EXPECT_EQ(queued("product.upsert").size(), 1u);
    // The save was queued with the text as typed, so the tidied answer is so far in the form
    // alone.
    EXPECT_EQ(queued("product.upsert")[0]["description"], "fresh  leaves\nstrong taste");
    // Ctrl+Z brings the typed text back.
    field()->setFocus();
    // One undo must be enough. QPlainTextEdit clears its undo history on setPlainText, so the
    // answer has to go in as an ordinary edit for this to work.
    QTest::keyClick(field(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->form().descriptionText, "fresh  leaves\nstrong taste");
}

TEST_F(ProductEditDescriptionTest, AProductWithAServerIdIsNamedInTheRequest) {
    const LocalProduct stored = storedProduct({{"id", 905}, {"description", "good <b>tea</b>"}});
    ASSERT_TRUE(openEditor(stored));
    clickChip(rules::kDescStep);
    QTest::mouseClick(beautifyButton(), Qt::LeftButton);
    ASSERT_TRUE(beautifyEnds());
    const auto sent = beautifyRequests();
    ASSERT_EQ(sent.size(), 1u);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(sent[0].json()["payload"], (Json{{"product_id", 905}, {"description", "good <b>tea</b>"}}));
    EXPECT_EQ(editor->form().descriptionText, "<p>Good <b>tea</b></p>");
}

TEST_F(ProductEditDescriptionTest, EveryFailureSaysWhyAndLeavesTheDescription) {
    // An empty message means that the exact text is not fixed; the loop then checks its prefix and
    // that a reason follows.
    struct Case {
        const char *what;
        std::function<void(FakeMarketplace::Store &)> arrange;
        std::string message;
    };
    FakeMarketplace::Script dropped;
    dropped.dropConnection = true;
    const std::vector<Case> cases = {
        {"refused", [](FakeMarketplace::Store &s) { s.refusedOps[desc::kOp] = "AI quota used up for today"; },
         "AI quota used up for today"},
        {"empty answer", [](FakeMarketplace::Store &s) { s.beautifyAnswersEmpty = true; }, dtxt::kEmptyAnswer},
        {"no html", [](FakeMarketplace::Store &s) { s.beautifyReply = FakeMarketplace::ok(Json::object()); },
         dtxt::kEmptyAnswer},
        // A refusal whose first error is blank falls back to the general text.
        {"refused without a reason",
         [](FakeMarketplace::Store &s) {
             // The one error given is a single space, so there is no reason worth showing to the
             // user.
             s.beautifyReply = FakeMarketplace::fail(422, "Invalid", Json{{"description", Json::array({" "})}});
         },
         dtxt::kFailed},
        {"dropped", [dropped](FakeMarketplace::Store &s) { s.beautifyReply = dropped; }, ""},
    };
    for (const Case &c : cases) {
        // Names the case in each failure, since all of them share the checks below.
        SCOPED_TRACE(c.what);
        FakeMarketplace::Store &store = server.store(kStore);
        // One server serves the whole loop, so each of the three settings is put back first; a
        // refusal left from one case would also decide the next.
        store.refusedOps.clear();
        store.beautifyAnswersEmpty = false;
        store.beautifyReply.reset();
        c.arrange(store);
        openOnDescription("Masala Tea", "kept as typed");
        // Drops the previous case's message, which would otherwise end the wait below at once.
        snacks.clear();
        QTest::mouseClick(beautifyButton(), Qt::LeftButton);
        ASSERT_TRUE(beautifyEnds());
        if (c.message.empty()) {
            // rfind with position 0 finds the prefix just at the very start, which makes it a
            // starts-with test.
            EXPECT_EQ(snacks.last()->text.rfind(dtxt::kFailedPrefix, 0), 0u) << snacks.last()->text;
            // Something must follow the prefix, so the user is told more than that it failed.
            EXPECT_GT(snacks.last()->text.size(), std::string(dtxt::kFailedPrefix).size());
        } else {
            EXPECT_EQ(snacks.last()->text, c.message);
        }
        EXPECT_EQ(snacks.last()->colour, QColor::fromRgba(app_snack_bar::kError));
        // The form and the field are checked apart, since a failure could change one and leave the
        // other.
        EXPECT_EQ(editor->form().descriptionText, "kept as typed");
        EXPECT_EQ(field()->toPlainText(), "kept as typed");
        EXPECT_TRUE(beautifyButton()->isEnabled());
        EXPECT_EQ(beautifyText().toStdString(), dtxt::kBeautify);
        // Removes this case's editor so that the next one opens afresh with its own text.
        delete editor.data();
    }
}

TEST_F(ProductEditDescriptionTest, WhileTheRequestRunsTheButtonSaysWorking) {
    std::function<void()> release;
    FakeMarketplace::Script held = FakeMarketplace::ok(Json{{"html", "<p>Done</p>"}});
    // The fake server hands over its release function and keeps the answer back until it is
    // called. The lambda writes into the local by reference, so that variable has to outlive the
    // request.
    held.hold = [&release](std::function<void()> r) { release = std::move(r); };
    server.store(kStore).beautifyReply = held;
    openOnDescription("Masala Tea", "tea");
    QTest::mouseClick(beautifyButton(), Qt::LeftButton);
    // Once release is set the request has reached the server, so the checks below see it truly
    // under way.
    ASSERT_TRUE(pollUntil([&] { return release != nullptr; }));
    EXPECT_TRUE(editor->description()->beautifying());
    EXPECT_EQ(beautifyText().toStdString(), dtxt::kWorking);
    EXPECT_FALSE(beautifyButton()->isEnabled());
    auto *spinner = beautifyButton()->findChild<BusySpinner *>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isRunning());
    // A second press while it runs sends nothing more.
    async::detached(editor->description()->beautifyDescription());
    release();
    ASSERT_TRUE(beautifyEnds());
    EXPECT_EQ(editor->form().descriptionText, "<p>Done</p>");
    // Counted after the answer came, so a request from the second call would have shown up beside
    // the first.
    EXPECT_EQ(beautifyRequests().size(), 1u);
    EXPECT_FALSE(spinner->isRunning());
}

} // namespace product_edit_description_test

// The product editor's frame against a real database and the fake marketplace: steps,
// checks, draft saves with their adoption, the opening loads and the two ways it closes.
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/unsaved_changes.h"
#include "features/store/products/editor/product_edit_dialog.h"
#include "product_edit_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace product_edit_page_test {

using namespace product_edit_test;
using namespace std::chrono_literals;

namespace {

// Adds nothing to the fixture but a suite name. SetUp leaves the session on the productAdd
// section, which the tests of closing rely on. TearDown frees a held database worker before the
// base cleans up, so a test that stops between holdDatabase() and releaseDatabase() does not leave
// the worker looping.
class ProductEditPageTest : public ProductEditFixture {};

// A stand-in for the variants step: its save answers as told and counts its calls.
class FakeVariantsStep : public QWidget {
public:
    // Read each time the save runs, so a test can change it between two clicks: false keeps the
    // editor on the step, true lets it go on.
    bool answer = true;
    int saves = 0;
};

// The step comes in as a parameter, which the coroutine keeps in its own frame. The count goes up
// before the answer is given, so a refused save counts too.
QCoro::Task<bool> fakeSave(FakeVariantsStep *step) {
    ++step->saves;
    co_return step->answer;
}

} // namespace

// No name is given anywhere in this test, so a chip or the back button that ran the checks or a
// save would leave a bar or an outbox row, and both must be empty at the end.
TEST_F(ProductEditPageTest, NewProductOpensOnStepOneWithTheFrame) {
    ASSERT_TRUE(openEditor());
    EXPECT_EQ(editor->titleLabel()->text(), "Add a Product");
    EXPECT_EQ(editor->saveButton()->text(), "Save");
    auto *banner = editor->findChild<QLabel *>(QStringLiteral("productEditBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text().toStdString(), txt::kBanner);
    EXPECT_EQ(editor->step(), 0);
    auto *title = editor->stepBodyWidget()->findChild<QLabel *>(QStringLiteral("productEditStepTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromUtf8("Step 1 \u2014 Product Details"));
    EXPECT_FALSE(editor->backButton()->isEnabled());
    // Qt reads a single "&" in a button's text as the mark of a shortcut key, so the button holds
    // "&&" and forwardText() turns it back before the comparison.
    EXPECT_EQ(forwardText(), "Save & Next");
    for (int i = 0; i < rules::kStepCount; ++i) {
        auto *chip = qobject_cast<QAbstractButton *>(editor->chip(i));
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->text().toStdString(), rules::kSteps[i].chip);
        // A chip that took the focus when clicked would pull it out of the field being typed in.
        EXPECT_EQ(chip->focusPolicy(), Qt::NoFocus);
    }
    // The first field has the focus: a name can be typed at once.
    ASSERT_TRUE(pollUntil([this] { return QApplication::focusWidget() == nameField(); }));

    // Chips show any step unchecked and unsaved; the forward button follows.
    clickChip(1);
    EXPECT_EQ(editor->step(), 1);
    EXPECT_EQ(forwardText(), "Next");
    EXPECT_TRUE(editor->backButton()->isEnabled());
    // Steps count from 0 in the code and from 1 in their titles: chip 7 is the last one and shows
    // "Step 8".
    clickChip(7);
    EXPECT_EQ(forwardText(), "Finish");
    auto *last = editor->stepBodyWidget()->findChild<QLabel *>(QStringLiteral("productEditStepTitle"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(), QString::fromUtf8("Step 8 \u2014 Publish"));
    QTest::mouseClick(editor->backButton(), Qt::LeftButton);
    EXPECT_EQ(editor->step(), 6);
    EXPECT_TRUE(outboxRows().empty());
    EXPECT_TRUE(snacks.bars.empty());
}

// The editor's scrolling body and the control the shown step gives the focus first.
QScrollArea *editorBody(ProductEditPage *editor) {
    return editor->findChild<QScrollArea *>(QStringLiteral("productEditBody"));
}
// The shown step is the visible direct child of the step body; hidden children are passed over.
// The step may name its first control in a property. With no name, or a name that matches no
// child, its first line edit counts instead. Null means that no step is visible or that it has no
// line edit either.
QWidget *firstFieldOf(ProductEditPage *editor) {
    QWidget *step = nullptr;
    for (QWidget *w : editor->stepBodyWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisible()) step = w;
    if (!step) return nullptr;
    const QString named = step->property(product_edit_steps::kFirstFocusProperty).toString();
    QWidget *first = named.isEmpty() ? nullptr : step->findChild<QWidget *>(named);
    return first ? first : step->findChild<QLineEdit *>();
}
// Whether `w` lies whole within the body's visible part.
bool inView(QScrollArea *body, QWidget *w) {
    // The position is taken relative to the viewport, so it already includes the scrolling. In a
    // viewport 600 high, a field 40 high at y 570 would end below the edge and not count as in
    // view.
    const QRect at(w->mapTo(body->viewport(), QPoint(0, 0)), w->size());
    return body->viewport()->rect().contains(at);
}

// The check of the scroll position only means something when the body was scrolled before the step
// changed. The test therefore first finds out which steps are long enough to scroll at this window
// size, then goes from the end of each of them to other steps.
TEST_F(ProductEditPageTest, EveryStepOpensAtItsTopWithTheFocusOnItsFirstField) {
    ASSERT_TRUE(openEditor());
    editor->form().nameText = "Tea";
    QScrollArea *body = editorBody(editor);
    ASSERT_NE(body, nullptr);
    QScrollBar *bar = body->verticalScrollBar();
    // The new step's layout and what runs after it.
    const auto laidOut = [] {
        // Handling one event can post another, such as a layout request followed by a delayed
        // scroll, so one pass may stop too early. Three passes let such short chains run out
        // before the position is read.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    // A maximum of 0 means the content fits and nothing was scrolled. The result tells the caller
    // whether the move that follows proves anything.
    const auto scrolledDown = [&] {
        bar->setValue(bar->maximum());
        return bar->maximum() > 0;
    };
    // An ASSERT in here leaves only this lambda, not the test, so the steps after it still run.
    // SCOPED_TRACE adds the step's number to each failure, without which the many calls could not
    // be told apart.
    const auto opensAtTop = [&](int step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(settledOn(step));
        laidOut();
        EXPECT_EQ(bar->value(), 0);
        QWidget *first = firstFieldOf(editor);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), first);
        EXPECT_TRUE(inView(body, first));
    };

    // Save & Next from the shipping step, the body scrolled to its end where it scrolls.
    clickChip(5);
    opensAtTop(5);
    // The result is not asserted, since this step may fit the window whole; the move to the next
    // step is still checked.
    scrolledDown();
    clickForward();
    opensAtTop(6);

    // The chips, from the end of every long step to the next step and to the other long ones.
    std::vector<int> longSteps;
    for (int step = 0; step < rules::kStepCount; ++step) {
        clickChip(step);
        opensAtTop(step);
        // The maximum is read after opensAtTop() has let the layout finish; before that it could
        // still be the previous step's.
        if (bar->maximum() > 0) longSteps.push_back(step);
    }
    // With fewer than two long steps, no move from one scrolled step to another long one would be
    // tested below.
    ASSERT_GE(longSteps.size(), 2u);
    for (int from : longSteps) {
        // The remainder wraps the last step round to the first: with eight steps, 7 gives (7 + 1)
        // % 8 = 0. When the next step is long as well it stands in the list twice and is simply
        // checked twice.
        std::vector<int> targets{(from + 1) % rules::kStepCount};
        for (int to : longSteps)
            if (to != from) targets.push_back(to);
        for (int to : targets) {
            // The previous round ended on its target, so each round goes back to its starting step
            // and scrolls it down again.
            clickChip(from);
            opensAtTop(from);
            ASSERT_TRUE(scrolledDown());
            clickChip(to);
            opensAtTop(to);
        }
    }

    // A step opened to show what is missing still shows that field.
    editor->form().nameText.clear();
    // The name belongs to step 0, so a save from step 6 without one has to lead back there. The
    // body is scrolled down first, so the name field is in view only if the editor brings it
    // there.
    clickChip(6);
    scrolledDown();
    clickForward();
    ASSERT_TRUE(settledOn(0));
    laidOut();
    EXPECT_EQ(QApplication::focusWidget(), nameField());
    EXPECT_TRUE(inView(body, nameField()));
}

// The values are set on the form directly rather than typed, so the test covers the order of the
// checks and their messages, not the fields of step 4.
TEST_F(ProductEditPageTest, AFailedCheckStaysAndKeepsWhatWasTyped) {
    ASSERT_TRUE(openEditor());
    // A new product has no name yet, so the very first click is refused. This message is the short
    // one of the step's own check; a draft save says "Product name is required before saving".
    clickForward();
    EXPECT_EQ(editor->step(), 0);
    ASSERT_TRUE(snacks.last());
    EXPECT_EQ(snacks.last()->text, "Product name is required");

    // Step 4: price 0 and no unit says the price first; the texts stay as typed.
    clickChip(3);
    editor->form().priceText = "0";
    editor->form().nameText = "Tea";
    clickForward();
    EXPECT_EQ(editor->step(), 3);
    EXPECT_EQ(snacks.last()->text, "Selling price is required");
    EXPECT_EQ(editor->form().priceText, "0");
    // Now the selling price and the unit pass, and "both" brings the wholesale price into the
    // check. 100 against 100 is the edge case: equal prices are refused, not just a higher
    // wholesale price.
    editor->form().priceText = "100";
    editor->form().unitId = 30;
    editor->form().listingType = "both";
    editor->form().wholesalePriceText = "100";
    clickForward();
    EXPECT_EQ(snacks.last()->text, "Wholesale price must be less than selling price");
    EXPECT_EQ(editor->step(), 3);
    EXPECT_TRUE(outboxRows().empty());
}

// Follows one new product from the typed name to the outbox, to the ids the editor takes over, and
// on to the push.
TEST_F(ProductEditPageTest, SaveAndNextQueuesTheProductAndAdoptsItsIdAndSku) {
    ASSERT_TRUE(openEditor());
    typeName("Masala Tea 250 g");
    clickForward();
    ASSERT_TRUE(settledOn(1));
    EXPECT_TRUE(snackShown("Saved. Syncing in background\u2026"));
    const auto upserts = queued("product.upsert");
    ASSERT_EQ(upserts.size(), 1u);
    EXPECT_EQ(upserts[0]["name"], "Masala Tea 250 g");
    // A copy, taken while the id is still the local one. Local ids are negative until the server
    // gives its own, hence the check below zero.
    const auto id = editor->form().productId;
    ASSERT_TRUE(id);
    EXPECT_LT(*id, 0);
    EXPECT_EQ(upserts[0]["id"], *id);
    // The SKU is the store number and the id without its sign: in store 7, a local id of -12 gives
    // "7-12".
    EXPECT_EQ(editor->form().sku, "7-" + std::to_string(-*id));
    EXPECT_EQ(editor->effectiveId(), id);

    // Step 2's "Next" moves on without saving.
    EXPECT_EQ(forwardText(), "Next");
    clickForward();
    ASSERT_TRUE(settledOn(2));
    EXPECT_EQ(queued("product.upsert").size(), 1u);
    // The product is saved with the upsert's push, never a full sync.
    ASSERT_TRUE(pollUntil([this] { return pendingRows() == 0; }));
    EXPECT_EQ(pulls(), 0u);
}

// The row changes its id between the two saves. An editor that went on saving under the old
// negative id could leave a second product behind, so both the local table and the fake server are
// checked for exactly one.
TEST_F(ProductEditPageTest, EverySaveOfTheEditorUpdatesTheOneProduct) {
    ASSERT_TRUE(openEditor());
    typeName("Ghee 1 L");
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // The id alone is not enough to go on: the save must have ended too, or the next click would
    // meet disabled buttons.
    ASSERT_TRUE(pollUntil([this] { return editor->form().productId.has_value() && !editor->saving(); }));
    // The background push moves the product to its server id meanwhile.
    ASSERT_TRUE(pollUntil([this] { return pendingRows() == 0; }));
    editor->form().priceText = "520";
    clickChip(2);
    clickForward();  // step 3 saves
    ASSERT_TRUE(settledOn(3));
    ASSERT_TRUE(pollUntil([this] { return pendingRows() == 0; }));
    const auto rows = productRows();
    ASSERT_EQ(rows.size(), 1u);
    // Above zero shows that the row now carries the server's id, and the form must hold that same
    // id for its next save.
    EXPECT_GT(rows[0]["id"].get<int64_t>(), 0);
    EXPECT_EQ(rows[0]["price"], 520.0);
    EXPECT_EQ(editor->form().productId, rows[0]["id"].get<int64_t>());
    ASSERT_EQ(server.store(kStore).entities["products"].size(), 1u);
    EXPECT_EQ(server.store(kStore).entities["products"][0]["price"], 520.0);
}

TEST_F(ProductEditPageTest, DraftSaveRefusesAParentCategoryAndANamelessProductOnStepOne) {
    seedCatalog();
    // Category 5, Snacks, has the child Chips, so it is a parent and not a valid final choice.
    const LocalProduct stored = storedProduct({{"id", 901}, {"category_id", 5}});
    ASSERT_TRUE(openEditor(stored));
    EXPECT_EQ(editor->titleLabel()->text(), "Edit Product");
    ASSERT_FALSE(editor->leafCategories().empty());
    // Snacks is no leaf, yet it is listed first because the product is stored under it. Compare
    // the opening loads test, where the product's category does not exist and only Chips and Tea
    // are listed.
    EXPECT_EQ(editor->leafCategories().front()["id"], 5);
    // Saving from a later step shows that the refusal also leads back to step 0, where the
    // category is chosen.
    clickChip(5);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_EQ(snacks.last()->text, "Please select a final sub-category, not a parent category.");
    EXPECT_EQ(editor->step(), 0);

    editor->form().categoryId.reset();  // no category saves
    // Spaces alone count as no name.
    editor->form().nameText = "  ";
    clickChip(4);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_EQ(snacks.last()->text, "Product name is required before saving");
    EXPECT_EQ(editor->step(), 0);
    EXPECT_TRUE(outboxRows().empty());

    editor->form().nameText = "Masala Tea";
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([this] { return !queued("product.upsert").empty(); }));
    const Json sent = queued("product.upsert").front();
    EXPECT_EQ(sent["id"], 901);
    EXPECT_TRUE(sent["category_id"].is_null());
    // The stored row had no SKU, so one is made from the store and the id, as for a new product.
    EXPECT_EQ(sent["sku"], "7-901");
}

// Opens the editor twice for the same store, with different store data in the local meta table,
// and checks what the loads put into the form.
TEST_F(ProductEditPageTest, OpeningLoadsFillTheListsAndFollowTheStore) {
    seedCatalog();
    // Category 99 is not in the seeded catalog, so the loads have to clear it. The retail listing
    // clashes with the store data set next.
    const LocalProduct gone = storedProduct({{"id", 902}, {"category_id", 99}, {"listing_type", "retail"}});
    awaitOrFail(AppDatabase::setMeta("store_info_7", R"({"business_mode":"wholesale","supports_retail":false})"));
    ASSERT_TRUE(openEditor(gone));
    EXPECT_FALSE(editor->form().categoryId.has_value());
    EXPECT_EQ(editor->form().categories.size(), 3u);
    // Of the three categories Snacks is a parent, which leaves Chips and Tea.
    EXPECT_EQ(editor->leafCategories().size(), 2u);
    EXPECT_EQ(editor->form().brands.size(), 1u);
    EXPECT_EQ(editor->form().taxPacks.size(), 1u);
    // The first unit by name (Box before KG) is the primary one; the unset units follow it.
    EXPECT_EQ(editor->form().unitId, 31);
    EXPECT_EQ(editor->form().minQtyUnitId, 31);
    EXPECT_EQ(editor->form().wholesaleUnitId, 31);
    EXPECT_TRUE(editor->supportsWholesale());
    EXPECT_FALSE(editor->supportsRetail());
    EXPECT_EQ(editor->allowedListingTypes(), (std::vector<std::string>{"wholesale", "both"}));
    // The stored "retail" is not among the allowed types, so the form takes "wholesale" instead.
    EXPECT_EQ(editor->form().listingType, "wholesale");
    // The editor is held by a QPointer, which turns null here, so openEditor() starts from a clean
    // slot.
    delete editor.data();

    // Meta that is no JSON keeps the account's store list: store 7 sells both ways.
    awaitOrFail(AppDatabase::setMeta("store_info_7", "not json"));
    ASSERT_TRUE(openEditor());
    EXPECT_TRUE(editor->supportsWholesale());
    EXPECT_TRUE(editor->supportsRetail());
    EXPECT_EQ(editor->form().listingType, "retail");
}

TEST_F(ProductEditPageTest, ATakenCustomSkuIsRefusedInRedAndTheStepStays) {
    putRow("catalog_products", {{"id", 700}, {"name", "Other"}, {"sku", "7-700"}, {"sku_custom", "X"}});
    ASSERT_TRUE(openEditor());
    typeName("Masala Tea");
    editor->form().skuCustomText = "X";
    clickForward();
    // The refusal comes only after the database has looked for the SKU, so it has to be waited
    // for. rfind with position 0 tests whether the text starts with "SKU".
    ASSERT_TRUE(pollUntil([this] { return snacks.last() && snacks.last()->text.rfind("SKU", 0) == 0; }));
    EXPECT_EQ(snacks.last()->text, "SKU / barcode \"X\" already used by another product.");
    EXPECT_EQ(snacks.last()->colour, QColor::fromRgba(app_snack_bar::kError));
    ASSERT_TRUE(settledOn(0));
    // A refused save must leave no id behind, or the next one would be taken for an update of a
    // product that was never stored.
    EXPECT_FALSE(editor->form().productId.has_value());
    EXPECT_EQ(editor->form().skuCustomText, "X");
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(ProductEditPageTest, SavingDisablesTheButtonsAndShowsTheRingButNotTheChips) {
    ASSERT_TRUE(openEditor());
    typeName("Masala Tea");
    // Returns once the worker is blocked, so the save started next cannot finish. The checks on
    // the buttons can then run straight after the click without a race.
    holdDatabase();
    clickForward();
    EXPECT_TRUE(editor->saving());
    EXPECT_FALSE(editor->forwardButton()->isEnabled());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_FALSE(editor->backButton()->isEnabled());
    EXPECT_TRUE(editor->forwardSpinnerShown());
    EXPECT_TRUE(editor->chip(4)->isEnabled());
    releaseDatabase();
    ASSERT_TRUE(settledOn(1));
    EXPECT_FALSE(editor->forwardSpinnerShown());
    EXPECT_TRUE(editor->forwardButton()->isEnabled());
}

// With the worker held, the save is surely still waiting when the editor is deleted. What runs
// after the wait must not touch the deleted page, while the product must still be stored and
// pushed.
TEST_F(ProductEditPageTest, AnEditorClosedDuringItsSaveIsLeftAloneAndTheSaveStands) {
    ASSERT_TRUE(openEditor());
    typeName("Masala Tea");
    holdDatabase();
    clickForward();
    delete editor.data();
    releaseDatabase();
    ASSERT_TRUE(pollUntil([this] { return !productRows().empty(); }));
    ASSERT_TRUE(pollUntil([this] { return pendingRows() == 0; }));
    EXPECT_EQ(server.store(kStore).entities["products"].size(), 1u);
}

TEST_F(ProductEditPageTest, StepFiveSavesTheProductFirstThenItsVariants) {
    const LocalProduct withVariants = storedProduct({{"id", 903}, {"has_variants", 1}});
    ASSERT_TRUE(openEditor(withVariants));
    EXPECT_TRUE(editor->form().hasVariants);
    clickChip(4);
    clickForward();
    // The upsert is queued even though the variants are refused next: the product's save is not
    // undone by them.
    ASSERT_TRUE(pollUntil([this] { return !queued("product.upsert").empty() && !editor->saving(); }));
    // The variants step shown on step 5 refuses a product with variants but no axis.
    EXPECT_TRUE(editor->variantsStepShown());
    EXPECT_EQ(snacks.last()->text, "Add at least one variant axis with options");
    EXPECT_EQ(editor->step(), 4);

    // The variants step on screen answers for the variants.
    auto *step = new FakeVariantsStep;
    step->setParent(editor->stepBodyWidget());
    step->answer = false;
    // The lambda is no coroutine itself. It only calls fakeSave() and hands over its task, so the
    // running save does not depend on what the lambda captured.
    editor->setVariantsStep(step, [step] { return fakeSave(step); });
    clickForward();
    ASSERT_TRUE(pollUntil([&] { return step->saves == 1 && !editor->saving(); }));
    // One upsert from the refused click before and one from this click.
    EXPECT_EQ(queued("product.upsert").size(), 2u);
    EXPECT_EQ(editor->step(), 4);
    step->answer = true;
    clickForward();
    ASSERT_TRUE(settledOn(5));
    EXPECT_EQ(step->saves, 2);
    // Leaving the step lets go of its variants step.
    EXPECT_FALSE(editor->variantsStepShown());
}

// Forces one exact order on the database worker: categories read, brands read with the brand still
// at -5, the brand moved to 900, then the remaining reads. The worker runs its queue in order, so
// two blocking jobs are enough to place the move between two reads of the same reload.
TEST_F(ProductEditPageTest, ABrandMovedToItsServerIdWhileTheListsAreReadKeepsItsNameInTheSave) {
    seedCatalog();
    putRow("catalog_brands", {{"id", -5}, {"name", "Nilgiri Estate"}});
    ASSERT_TRUE(openEditor());
    editor->form().brandId = -5;

    // Holds the database worker from inside its queue until `go`.
    const auto hold = [](std::shared_ptr<std::atomic<bool>> go, std::shared_ptr<std::atomic<bool>> started) {
        (void)db().run([go, started](sqldb::SqlExec &) {
            started->store(true);
            while (!go->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    };
    auto firstGo = std::make_shared<std::atomic<bool>>(false), firstStarted = std::make_shared<std::atomic<bool>>(false);
    auto secondGo = std::make_shared<std::atomic<bool>>(false), secondStarted = std::make_shared<std::atomic<bool>>(false);
    // Blocks the worker first, so the reload's first read, started below, has to queue up behind
    // it.
    hold(firstGo, firstStarted);
    bool reloaded = false;
    // The page and the flag are passed as parameters because the lambda is a temporary that is
    // gone after this statement, while its coroutine is still waiting. Captures would be gone with
    // it.
    async::detached([](ProductEditPage *page, bool *done) -> QCoro::Task<void> {
        co_await page->reloadLookups();
        *done = true;
    }(editor.data(), &reloaded));
    // The lists are read one table at a time: the brand moves between the read of the
    // brands and the look-up of the form's moved choices.
    hold(secondGo, secondStarted);
    // Lets the categories be read; the worker then stops in the second block. The loop below
    // handles no events, so the page goes on with its reload only at processEvents().
    firstGo->store(true);
    while (!secondStarted->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QCoreApplication::processEvents();  // the read of the categories is in: the brands' is queued
    // The task is started here but not awaited yet, since the worker is still blocked. Its work
    // queues up behind the read of the brands, and only then is the second block lifted.
    auto move = CatalogRepository::remapNamedItemAfterSync(-5, Json{{"id", 900}, {"name", "Nilgiri Estate"}}, 900, kStore,
                                                          "catalog_brands");
    secondGo->store(true);
    ASSERT_EQ(awaitOrFail(std::move(move)), std::optional<int64_t>(900));
    ASSERT_TRUE(pollUntil([&] { return reloaded; }));

    EXPECT_EQ(editor->form().brandId, std::optional<int64_t>(900));
    // The brands were read while the row still had the id -5. If only the form's choice moved to
    // 900, the payload would find no name for it in that list.
    EXPECT_EQ(editor->form().buildPayload()["brand_name"], "Nilgiri Estate");
}

// Covers Finish in an editor without a dialog: after a successful save the session moves to the
// product list, after a failed one nothing moves.
TEST_F(ProductEditPageTest, FinishFromTheShellShowsTheProductListAfterItsDelay) {
    ASSERT_TRUE(openEditor());
    typeName("Masala Tea");
    clickChip(7);
    QElapsedTimer clock;
    clock.start();
    clickForward();
    ASSERT_TRUE(pollUntil([this] { return session->section() == StoreNavSection::products; }, 10s));
    // Only a lower bound, so a slow machine cannot fail it; the upper limit is the 10 seconds of
    // the wait.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(queued("product.upsert").size(), 1u);
    // Finish alone does not publish: a new product is sent with 0.
    EXPECT_EQ(queued("product.upsert")[0]["published"], 0);

    // A failed save stays where it is.
    session->openSection(StoreNavSection::productAdd);
    delete editor.data();
    ASSERT_TRUE(openEditor());
    clickChip(7);
    clickForward();
    EXPECT_EQ(snacks.last()->text, "Product name is required before saving");
    EXPECT_EQ(editor->step(), 0);
    // Longer than the 300 ms checked above, so that a delayed move to the list would have time to
    // show.
    testing_support::spinFor(400ms);
    EXPECT_EQ(session->section(), StoreNavSection::productAdd);
}

TEST_F(ProductEditPageTest, TheDialogFitsTheWindowAndClosesAfterFinishOrOnEsc) {
    // The dialog is 48 smaller than the window each way: 1280 - 48 = 1232 and 800 - 48 = 752. For
    // 600 by 400 that would be 552 by 352, so the minimum of 640 by 480 applies, even though it is
    // larger than the window.
    EXPECT_EQ(ProductEditDialog::sizeFor({1280, 800}), QSize(1232, 752));
    EXPECT_EQ(ProductEditDialog::sizeFor({1920, 1080}), QSize(1872, 1032));
    EXPECT_EQ(ProductEditDialog::sizeFor({600, 400}), QSize(640, 480));

    const LocalProduct stored = storedProduct({{"id", 904}, {"name", "Masala Tea"}, {"published", 1}});
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    bool closed = false;
    // The flag turns true only when edit() returns, which is how the test sees that the dialog has
    // closed for its caller. The lambda captures nothing, since the coroutine runs on across many
    // events.
    auto wait = [](QWidget *caller, LocalProduct p, bool *flag) -> QCoro::Task<void> {
        co_await ProductEditDialog::edit(caller, kStore, std::move(p));
        *flag = true;
    };
    auto running = wait(page, stored, &closed);
    ProductEditDialog *dialog = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (dialog = root->findChild<ProductEditDialog *>()) && dialog->isVisible(); }));
    EXPECT_EQ(dialog->size(), QSize(1232, 752));
    EXPECT_TRUE(dialog->isModal());
    // The fixture's helpers work on this pointer, so clickChip() and clickForward() now act on the
    // dialog's page.
    editor = dialog->page();
    EXPECT_TRUE(editor->canCloseItself());
    ASSERT_TRUE(pollUntil([this] { return editor->openingLoadsDone(); }));
    EXPECT_EQ(editor->titleLabel()->text(), "Edit Product");

    // Its bars show over the dialog.
    clickChip(7);
    clickForward();
    ASSERT_TRUE(pollUntil([&] { return !snacks.bars.empty(); }));
    EXPECT_EQ(snacks.bars.front().window.data(), dialog);
    EXPECT_FALSE(closed);  // the bar is read before the dialog goes
    ASSERT_TRUE(pollUntil([&] { return closed; }, 10s));
    const auto upserts = queued("product.upsert");
    ASSERT_EQ(upserts.size(), 1u);
    EXPECT_EQ(upserts[0]["id"], 904);
    EXPECT_EQ(upserts[0]["published"], 1);  // Finish keeps the published flag
    // Unlike Finish in the shell, the dialog leaves the section as it was.
    EXPECT_EQ(session->section(), StoreNavSection::productAdd);

    // Esc with something typed asks first; "Leave" drops what was not saved.
    closed = false;
    auto again = wait(page, stored, &closed);
    // A closed dialog may still be a child of the root for a while, so the visible one is looked
    // for rather than the first one found.
    ASSERT_TRUE(pollUntil([&] {
        dialog = nullptr;
        for (auto *d : root->findChildren<ProductEditDialog *>())
            if (d->isVisible()) dialog = d;
        return dialog != nullptr;
    }));
    editor = dialog->page();
    editor->form().nameText = "Changed";
    QTest::keyClick(dialog, Qt::Key_Escape);
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w);
                d && d->isVisible() && d->objectName() == QLatin1String(unsaved_changes::kDialogName))
                ask = d;
        return ask != nullptr;
    }));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(ask->findChild<QPushButton *>(QString::fromLatin1(unsaved_changes::kLeaveName)), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return closed; }));
    // Still the one upsert from the Finish above: leaving queued nothing.
    EXPECT_EQ(queued("product.upsert").size(), 1u);

    // Nothing typed: Esc closes it at once.
    closed = false;
    auto third = wait(page, stored, &closed);
    // Waits for the opening loads as well, since they can fill in values such as the units. Esc
    // must not take those for something typed and ask.
    ASSERT_TRUE(pollUntil([&] {
        dialog = nullptr;
        for (auto *d : root->findChildren<ProductEditDialog *>())
            if (d->isVisible()) dialog = d;
        return dialog != nullptr && dialog->page()->openingLoadsDone();
    }));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return closed; }));
}

} // namespace product_edit_page_test

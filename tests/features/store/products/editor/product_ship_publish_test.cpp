// Steps 5 to 8 of the product editor through their widgets, against a real database and
// the fake marketplace: the shipping and payment controls with their checks, the values
// the variants step inherits, the extra settings with the website links, and the
// checklist with Publish, Save as Draft and Un-Publish.
#include "data/local/app_database.h"
#include "features/store/products/editor/product_publish_step.h"
#include "features/store/products/editor/product_settings_step.h"
#include "features/store/products/editor/product_ship_step.h"
#include "features/store/products/variants/product_variants_step.h"
#include "platform/platform_services.h"
#include "product_catalog_dialogs_fixture.h"
#include "support/fake_url_launcher.h"

#include <QCheckBox>
#include <QRadioButton>

namespace product_ship_publish_test {

using namespace product_edit_test;
using namespace std::chrono_literals;
namespace ship = product_ship_step;
namespace settings = product_settings_step;
namespace publish = product_publish_step;

namespace {

// Fixture that drives the editor's step bodies through real clicks and keys, then compares the
// form, the queued payloads and the snack texts. Steps are counted from zero here, so step 5 is
// the sixth chip. The widget helpers search only the body of the step on screen, so a test has to
// open the right step first.
class ProductShipPublishTest : public CatalogDialogsFixture {
protected:
    void SetUp() override {
        CatalogDialogsFixture::SetUp();
        // In place before a test opens an editor, so an address opened by the extra settings is
        // recorded in the fake and starts no browser.
        platform::Registry::setUrlLauncher(launcher);
        seedCatalog();
    }
    // False both when the editor does not open and when the chip leaves it on another step.
    // Callers assert on it, since the lookups that follow would otherwise search the wrong body.
    bool openOn(int step, std::optional<LocalProduct> product = std::nullopt) {
        if (!openEditor(std::move(product))) return false;
        clickChip(step);
        return editor->step() == step;
    }
    // Null when the current body has no such widget or the editor is gone. Tests look a widget up
    // again after a change instead of keeping the pointer, as the body may have been rebuilt in
    // between.
    template <typename W = QWidget> W *find(const QString &name) const {
        return editor ? editor->stepBodyWidget()->findChild<W *>(name) : nullptr;
    }
    template <typename W = QWidget> W *find(const char *name) const { return find<W>(QString::fromLatin1(name)); }
    // A widget that is missing and one that is hidden both give false. Asking relative to the
    // editor keeps the answer independent of whether the window itself is on screen.
    bool shown(const QString &name) const {
        QWidget *w = find(name);
        return w && w->isVisibleTo(editor);
    }
    bool shown(const char *name) const { return shown(QString::fromLatin1(name)); }
    QCheckBox *box(const char *name) const { return find<QCheckBox>(name); }
    // A fatal assertion inside a helper leaves only the helper; the calling test goes on with its
    // next line.
    void click(const QString &name) {
        auto *b = find<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        clickShown(b);
    }
    void click(const char *name) { click(QString::fromLatin1(name)); }
    // Goes through key events instead of setText, so the field reacts as it does to a person.
    // Selecting all and pressing Backspace first makes the new text replace the old one rather
    // than extend it.
    void type(const char *name, const QString &text) {
        auto *e = find<QLineEdit>(name);
        ASSERT_NE(e, nullptr) << name;
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    // With no snack yet this is an empty string, so a comparison fails with a readable message and
    // no null pointer is followed.
    std::string lastSnack() const { return snacks.last() ? snacks.last()->text : std::string(); }
    // A Save & Next that is refused answers at once.
    void refusedWith(const std::string &message) {
        // Read before the click, so the equality below proves that the click did not move the
        // editor.
        const int step = editor->step();
        clickForward();
        EXPECT_EQ(lastSnack(), message);
        EXPECT_EQ(editor->step(), step);
    }

    // Shared with the registry: the test reads `opened` and switches `browserStarts` on the same
    // object the application calls.
    std::shared_ptr<testing_support::FakeUrlLauncher> launcher = std::make_shared<testing_support::FakeUrlLauncher>();
};

} // namespace

// One long scenario: each block starts from the state the block before it left, so the order of
// the clicks matters.
TEST_F(ProductShipPublishTest, ShippingControlsThroughTheirWidgets) {
    ASSERT_TRUE(openOn(5));
    // A new product: online and self pickup on, home delivery off, COD on.
    EXPECT_TRUE(box(ship::kBuyableBox)->isChecked());
    EXPECT_TRUE(box(ship::kSelfPickupBox)->isChecked());
    EXPECT_FALSE(box(ship::kHomeDeliveryBox)->isChecked());
    EXPECT_FALSE(box(ship::kDisableCodBox)->isChecked());
    EXPECT_FALSE(shown(ship::kWeightField));
    // Without home delivery the payload carries type 0; ticking the box below turns it into 1 with
    // no tile clicked.
    EXPECT_EQ(editor->form().buildPayload()["delivery_type"], 0);

    // Space ticks home delivery: the package fields and the shipping cost tiles show.
    box(ship::kHomeDeliveryBox)->setFocus();
    QTest::keyClick(box(ship::kHomeDeliveryBox), Qt::Key_Space);
    ASSERT_TRUE(editor->form().homeDelivery);
    // The tick changes what the step shows, yet keyboard focus must end on the same box. It is
    // polled because it may arrive only after further events have run.
    EXPECT_TRUE(pollUntil([&] { return QApplication::focusWidget() == box(ship::kHomeDeliveryBox); }));
    EXPECT_TRUE(shown(ship::kWeightField));
    EXPECT_EQ(editor->form().buildPayload()["delivery_type"], 1);
    EXPECT_FALSE(shown(ship::kFixedCostField));

    // "Fixed Price": the cost per unit, separate shipping ticked and fixed.
    click(ship::deliveryRadioName(3));
    EXPECT_EQ(editor->form().deliveryType, 3);
    ASSERT_TRUE(shown(ship::kFixedCostField));
    EXPECT_EQ(find<QLineEdit>(ship::kFixedCostField)->placeholderText(), "per/Box");  // the first unit by name
    EXPECT_TRUE(box(ship::kSeparateBox)->isChecked());
    EXPECT_FALSE(box(ship::kSeparateBox)->isEnabled());
    EXPECT_TRUE(shown(ship::kStrictBox));
    // Then "Default (Recommended)": still ticked, now changeable.
    click(ship::deliveryRadioName(1));
    EXPECT_TRUE(box(ship::kSeparateBox)->isChecked());
    EXPECT_TRUE(box(ship::kSeparateBox)->isEnabled());
    click(ship::kStrictBox);
    EXPECT_TRUE(editor->form().strictShipping);
    // Strict shipping depends on separate shipping: unticking the latter clears the strict flag as
    // well as hiding its box, so no hidden flag stays set in the form.
    click(ship::kSeparateBox);
    EXPECT_FALSE(editor->form().separateShipping);
    EXPECT_FALSE(editor->form().strictShipping);
    EXPECT_FALSE(shown(ship::kStrictBox));
    // "Free" hides the cost and both boxes.
    click(ship::kSeparateBox);
    // Separate shipping was ticked again just before, so the false below is the effect of choosing
    // this tile and not a leftover.
    click(ship::deliveryRadioName(2));
    EXPECT_FALSE(editor->form().separateShipping);
    EXPECT_FALSE(shown(ship::kFixedCostField));
    EXPECT_FALSE(shown(ship::kSeparateBox));
    EXPECT_FALSE(shown(ship::kStrictBox));

    // Off line: pickup and delivery hidden and kept; type 0 sent.
    click(ship::kBuyableBox);
    EXPECT_FALSE(shown(ship::kSelfPickupBox));
    EXPECT_FALSE(shown(ship::kHomeDeliveryBox));
    // The ticks survive in the form, so the payload has to look at the online flag too: home
    // delivery is still ticked here and 0 is sent all the same.
    EXPECT_EQ(editor->form().buildPayload()["delivery_type"], 0);
    click(ship::kBuyableBox);
    EXPECT_TRUE(box(ship::kSelfPickupBox)->isChecked());
    EXPECT_TRUE(box(ship::kHomeDeliveryBox)->isChecked());

    // "Disable COD" hides and clears the advance; unticked, the advance shows unticked.
    click(ship::kCodAdvanceBox);
    EXPECT_TRUE(shown(ship::kAdvancePercentField));
    click(ship::kDisableCodBox);
    EXPECT_FALSE(editor->form().cod);
    EXPECT_FALSE(editor->form().codWithAdvance);
    EXPECT_FALSE(shown(ship::kCodAdvanceBox));
    click(ship::kDisableCodBox);
    ASSERT_TRUE(shown(ship::kCodAdvanceBox));
    // Unlike the pickup and delivery ticks above, the advance does not come back, because
    // disabling COD cleared it and did not merely hide it.
    EXPECT_FALSE(box(ship::kCodAdvanceBox)->isChecked());
    EXPECT_FALSE(shown(ship::kAdvancePercentField));
}

TEST_F(ProductShipPublishTest, LeavingTheShippingStepChecksThePackageAndThePackagingCost) {
    ASSERT_TRUE(openOn(5));
    editor->form().nameText = "Tea";
    click(ship::kHomeDeliveryBox);
    type(ship::kWeightField, QStringLiteral("1"));
    // Enter walks the package fields.
    QTest::keyClick(find<QLineEdit>(ship::kWeightField), Qt::Key_Return);
    EXPECT_TRUE(pollUntil([&] { return QApplication::focusWidget() == find<QLineEdit>(ship::kLengthField); }));
    type(ship::kLengthField, QStringLiteral("10"));
    type(ship::kWidthField, QStringLiteral("10"));
    type(ship::kHeightField, QStringLiteral("0"));
    // Despite the wording of the message, the check is not on the sum: 1 + 10 + 10 + 0 is 21, and
    // the single zero height is enough to refuse.
    refusedWith("Home delivery needs weight + length + width + height > 0");
    EXPECT_EQ(find<QLineEdit>(ship::kHeightField)->text(), "0");

    type(ship::kHeightField, QStringLiteral("5"));
    // Home delivery is ticked but no delivery tile was clicked; in that state a packaging cost of
    // 5 is refused, while 0 passes below.
    type(ship::kPackagingCostField, QStringLiteral("5"));
    refusedWith("Please select at least one delivery type to apply packaging cost.");
    EXPECT_EQ(find<QLineEdit>(ship::kPackagingCostField)->text(), "5");
    // Neither refused attempt may leave anything in the outbox.
    EXPECT_TRUE(outboxRows().empty());

    type(ship::kPackagingCostField, QStringLiteral("0"));
    clickForward();
    ASSERT_TRUE(settledOn(6)) << lastSnack();
    const Json sent = queued("product.upsert").back();
    EXPECT_EQ(sent["height"].get<double>(), 5.0);
    EXPECT_EQ(sent["packaging_cost"].get<double>(), 0.0);
    EXPECT_EQ(sent["delivery_type"], 1);
}

TEST_F(ProductShipPublishTest, TheVariantsStepInheritsTheCurrentTexts) {
    ASSERT_TRUE(openOn(4));
    // Finds the step anew on each call, so it also works after a rebuild. If there is none, it
    // records a failure and returns empty defaults, which lets the test run on without a null
    // pointer.
    auto defaults = [&] {
        auto *step = find<ProductVariantsStep>(QStringLiteral("productVariantsStep"));
        if (!step) step = editor->stepBodyWidget()->findChild<ProductVariantsStep *>();
        EXPECT_NE(step, nullptr);
        return step ? step->model().inputs().defaults : VariantProductDefaults{};
    };
    // An empty price is inherited as no value, not as zero.
    EXPECT_EQ(defaults().price, std::nullopt);
    ProductEditForm &f = editor->form();
    // The texts cover the parsing rules: " 120 " is trimmed to 120, while an empty text and "abc"
    // both become no value, so a variant never inherits a made-up 0 from them.
    f.priceText = " 120 ";
    f.compareAtPriceText = "";
    f.costPriceText = "abc";
    f.packagingCostText = "4.5";
    f.weightText = "0.25";
    f.lengthText = "10";
    f.widthText = "8";
    f.heightText = "2";
    // The form was written directly, past the widgets, so a rebuild is needed to hand the new
    // texts to the variants step.
    editor->rebuild();
    const VariantProductDefaults d = defaults();
    EXPECT_EQ(d.price, 120.0);
    EXPECT_EQ(d.compareAtPrice, std::nullopt);
    EXPECT_EQ(d.costPerItem, std::nullopt);
    EXPECT_EQ(d.packagingCost, 4.5);
    EXPECT_EQ(d.weight, 0.25);
    EXPECT_EQ(d.length, 10.0);
    EXPECT_EQ(d.width, 8.0);
    EXPECT_EQ(d.height, 2.0);
}

TEST_F(ProductShipPublishTest, ExtraSettingsShowTheirCardsAndOpenTheWebsite) {
    ASSERT_TRUE(openOn(6));
    const QString collections = settings::onlineCardName(QStringLiteral("Manage collections on website"));
    const QString schedule = settings::onlineCardName(QStringLiteral("Available from (schedule)"));
    EXPECT_FALSE(shown(collections));
    // This card needs no tick or status, unlike the collections and schedule cards.
    EXPECT_TRUE(shown(settings::onlineCardName(QStringLiteral("Return / replacement / age / documents"))));
    click(settings::kCollectionsBox);
    EXPECT_TRUE(shown(collections));
    click(settings::statusRadioName(1));
    EXPECT_EQ(editor->form().productStatus, 1);
    EXPECT_TRUE(shown(schedule));
    click(settings::kShowcaseBox);
    EXPECT_TRUE(editor->form().showcase);

    // Never saved: the website cannot know it yet.
    click(settings::kOpenOnWebsite);
    EXPECT_EQ(lastSnack(), settings::kSaveFirst);
    EXPECT_EQ(snacks.last()->duration, 4000ms);
    EXPECT_TRUE(launcher->opened.empty());
    // Deleting the editor empties the fixture's pointer, and the next call opens a second editor
    // from the stored product.
    delete editor.data();

    // A stored product opens again with the on-screen settings off, and its form opens.
    ASSERT_TRUE(openOn(6, storedProduct({{"id", 55}, {"showcase", 1}})));
    EXPECT_FALSE(shown(collections));
    EXPECT_FALSE(shown(schedule));
    // Showcase belongs to the stored row, so it comes back where the two cards above do not.
    EXPECT_TRUE(find<QCheckBox>(settings::kShowcaseBox)->isChecked());
    click(settings::kOpenOnWebsite);
    const std::string address = server.origin() + "/StoreDashboard/7/Edit-Product/55/7";
    ASSERT_EQ(launcher->opened.size(), 1u);
    EXPECT_EQ(launcher->opened[0], address);
    // The fake now reports that no browser started; the user gets the address in the snack
    // instead.
    launcher->browserStarts = false;
    click(settings::kOpenOnWebsite);
    EXPECT_EQ(lastSnack(), "Could not open browser: " + address);
}

TEST_F(ProductShipPublishTest, ChecklistGoesToTheIncompleteStepAndHoldsPublishBack) {
    ASSERT_TRUE(openOn(7));
    ProductEditForm &f = editor->form();
    // Name and price complete row 1. The zero height leaves the shipping row open, and tax mode 1
    // without a pack leaves row 4 open, so two rows hold Publish back.
    f.nameText = "Tea";
    f.priceText = "10";
    f.homeDelivery = true;
    f.weightText = f.lengthText = f.widthText = "1";
    f.heightText = "0";
    f.taxMode = 1;
    editor->rebuild();
    EXPECT_FALSE(find<QPushButton>(publish::kPublishButton)->isEnabled());
    EXPECT_TRUE(shown(publish::kNotReadyLine));
    // A go button exists only on an incomplete row, so its absence means that row is done.
    EXPECT_FALSE(find(publish::goName(1)));
    EXPECT_TRUE(find(publish::goName(4)));  // tax without a pack
    auto *mark6 = find(publish::rowName(6))->findChild<QLabel *>(QStringLiteral("checkMark"));
    EXPECT_EQ(mark6->text(), QString::fromUtf8("\u26a0"));
    click(publish::goName(6));
    // Checklist rows count from one and steps from zero: row 6 leads to step 5.
    EXPECT_EQ(editor->step(), 5);
    clickChip(7);
    f.heightText = "3";
    f.taxPackId = 50;
    editor->rebuild();
    EXPECT_TRUE(find<QPushButton>(publish::kPublishButton)->isEnabled());
    EXPECT_FALSE(shown(publish::kNotReadyLine));
    EXPECT_FALSE(find(publish::goName(6)));
}

TEST_F(ProductShipPublishTest, PublishQueuesThePublishedProductThenShowsTheList) {
    ASSERT_TRUE(openOn(7));
    editor->form().nameText = "Darjeeling";
    editor->form().priceText = "250";
    editor->rebuild();
    click(publish::kPublishButton);
    ASSERT_TRUE(pollUntil([this] { return session->section() == StoreNavSection::products; }, 10s));
    const auto upserts = queued("product.upsert");
    // Publishing is a single write: the flag travels inside the product's own upsert, with no
    // second message for it.
    ASSERT_EQ(upserts.size(), 1u);
    EXPECT_EQ(upserts[0]["published"], 1);
}

TEST_F(ProductShipPublishTest, AFailedPublishTurnsTheFlagOffAgain) {
    ASSERT_TRUE(openOn(7));
    editor->form().nameText = "Darjeeling";
    editor->form().priceText = "250";
    // A custom code another product holds: the local save refuses.
    putRow("catalog_products", {{"id", 700}, {"name", "Other"}, {"sku", "7-700"}, {"sku_custom", "TAKEN-1"}});
    editor->form().skuCustomText = "TAKEN-1";
    editor->rebuild();
    click(publish::kPublishButton);
    // Not saving is also true before the save begins, so the snack is needed as the sign that it
    // has ended.
    ASSERT_TRUE(pollUntil([this] { return !editor->saving() && snacks.last(); }));
    // The flag must be off again after the failure, otherwise the step would show the published
    // panel for a product that was not saved.
    EXPECT_FALSE(editor->form().published);
    EXPECT_EQ(editor->step(), 7);
    EXPECT_TRUE(find(publish::kPublishButton));
    EXPECT_TRUE(queued("product.upsert").empty());
    // Leaves time for a late switch to the product list, which must not happen after a failure.
    testing_support::spinFor(500ms);
    EXPECT_EQ(session->section(), StoreNavSection::productAdd);
}

TEST_F(ProductShipPublishTest, UnpublishThenSaveAsDraftSendsUnpublished) {
    ASSERT_TRUE(openOn(7, storedProduct({{"id", 56}, {"price", 20.0}, {"published", 1}})));
    ASSERT_TRUE(shown(publish::kPublishedPanel));
    EXPECT_EQ(find(publish::kPublishedPanel)->height(), 140);
    click(publish::kUnpublishButton);
    // Un-Publish changes only the form; the stored product follows with the next save.
    EXPECT_FALSE(editor->form().published);
    EXPECT_FALSE(shown(publish::kPublishedPanel));
    EXPECT_TRUE(outboxRows().empty());  // nothing sent yet
    click(publish::kSaveDraftButton);
    ASSERT_TRUE(pollUntil([this] { return !editor->saving() && !queued("product.upsert").empty(); }));
    EXPECT_EQ(queued("product.upsert").back()["published"], 0);
    // Saving a draft keeps the user on the publish step, whereas Publish leaves for the list, so a
    // late switch gets time to show itself.
    testing_support::spinFor(500ms);
    EXPECT_EQ(editor->step(), 7);
    EXPECT_EQ(session->section(), StoreNavSection::productAdd);
}

} // namespace product_ship_publish_test

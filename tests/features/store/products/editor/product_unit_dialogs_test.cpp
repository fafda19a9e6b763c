// The product editor's unit dialogs over a real database: the unit.upsert payloads, the
// errors under their fields, the modal's list with its pick, add, edit and delete, and
// the editor as the form they work for (the unit pickers of the pricing step are the
// editor's form fields here).
#include "core/widgets/busy_indicator.h"
#include "product_catalog_dialogs_fixture.h"

#include <QGridLayout>
#include <QWindow>
#include <QToolButton>

namespace product_unit_dialogs_test {

using namespace product_edit_test;
namespace units = product_unit_dialogs;

namespace {

// Fixture for the unit dialogs, which run as coroutines. A flow begun with `start` gives a result
// whose `done` turns true at its end and whose `id` stays empty if nothing was saved. The manage
// modal runs detached instead, so tests follow it through its widgets, its rows and the pick
// callback.
class ProductUnitDialogsTest : public CatalogDialogsFixture {
protected:
    // The modal as a unit picker opens it; `onPick` is the picker's change.
    ManageUnitsDialog *openModal(std::function<void(std::optional<int64_t>)> onPick) {
        // Nothing waits for the modal's coroutine, which goes on by itself while the test clicks.
        // The dialog is then waited for, and callers assert that it is not null.
        async::detached(units::openManageUnitsModal(editor.data(), std::move(onPick)));
        return waitForDialog<ManageUnitsDialog>();
    }
    // Rows and buttons are best read after this turns true, as a reload replaces what the list
    // showed before.
    static bool loaded(ManageUnitsDialog *modal) { return !modal->loading(); }
    // The table's row buttons of the unit named `symbol` ("unitPick:2" ...).
    template <typename B> static B *rowButton(ManageUnitsDialog *modal, const char *kind, const QString &symbol) {
        // Button names end in the unit's id, which a test cannot know for a unit it has just
        // added, so the row is found by its symbol. "unitPick:" has nine characters: "unitPick:30"
        // leaves "30", and with the kind "unitEdit:" the button looked up is "unitEdit:30". Null
        // if no row carries the symbol.
        for (auto *pick : modal->findChildren<QPushButton *>()) {
            if (!pick->objectName().startsWith(QStringLiteral("unitPick:")) || pick->text() != symbol) continue;
            const QString key = pick->objectName().mid(9);
            return modal->findChild<B *>(QString::fromLatin1(kind) + key);
        }
        return nullptr;
    }
    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // content.
    static QStringList shownSymbols(ManageUnitsDialog *modal) {
        QStringList out;
        for (const Json &row : modal->shownRows()) out << QString::fromStdString(row.value("name", ""));
        return out;
    }
};

} // namespace

TEST(ProductUnitPayload, KeepsTheWireOrderAndReadsDecimalsAsWholeNumbers) {
    // Comparing the dumped text checks the order of the keys too. A new unit has no id and starts
    // with a product count of 0; the names are trimmed, and "2.5" counts as 0, not as 2.
    const Json added = units::unitPayload(std::nullopt, QStringLiteral(" Ltr "), QStringLiteral(" Litre "),
                                          QStringLiteral("2.5"));
    EXPECT_EQ(added.dump(), R"({"name":"Ltr","full_name":"Litre","decimal_places":0,"product_count":0})");
    // An edit puts the id first and leaves the product count out, although the row it starts from
    // holds 4.
    const Json edited = units::unitPayload(Json{{"id", 30}, {"name", "KG"}, {"product_count", 4}}, QStringLiteral("KG"),
                                           QStringLiteral("Kilo Gram"), QStringLiteral(" 3 "));
    EXPECT_EQ(edited.dump(), R"({"id":30,"name":"KG","full_name":"Kilo Gram","decimal_places":3})");
    struct Case {
        const char *text;
        int64_t places;
    };
    // The whole trimmed text has to be a whole number. "3kg" gives 0 and not 3, "1e2" gives 0 and
    // not 100, while "  12 " gives 12.
    for (const Case &c : {Case{"", 0}, Case{"abc", 0}, Case{"3kg", 0}, Case{"1e2", 0}, Case{"  12 ", 12}}) {
        EXPECT_EQ(units::unitPayload(std::nullopt, "a", "b", QString::fromLatin1(c.text))["decimal_places"], c.places)
            << c.text;
    }
    EXPECT_EQ(units::deleteRefusal(2), QString::fromUtf8("Cannot delete \u2014 2 product(s) use this unit."));
}

TEST_F(ProductUnitDialogsTest, TheAddDialogShowsEachErrorUnderItsFieldThenSavesTheUnit) {
    seedCatalog();
    ASSERT_TRUE(openEditor());
    // The flow stays suspended while its dialog is open; `result` is filled in when it ends.
    auto result = start(units::addOrEditUnitDialog(editor.data()));
    auto *d = waitForDialog<UnitEditDialog>();
    ASSERT_NE(d, nullptr);
    // The plain pointer would dangle once the dialog is destroyed, while this one turns null.
    QPointer<QDialog> guard(d);
    EXPECT_EQ(d->windowTitle(), "Add Product Unit");
    EXPECT_EQ(d->width(), UnitEditDialog::kWidth);
    auto *note = d->findChild<QLabel *>(QStringLiteral("amberNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text().toStdString(), units::kNote);
    EXPECT_EQ(labelOf(d->symbolField()), "Unit Symbol *");
    EXPECT_EQ(d->symbolField()->placeholderText(), "Eg: KG, M, Pcs");
    // The line under the symbol holds this hint until an error takes its place, so the hint coming
    // back is how the test sees that an error was cleared. The formal name has no hint and goes
    // back to an empty line.
    EXPECT_EQ(textUnder(d->symbolField()), "Used with product info (international symbol preferred).");
    EXPECT_EQ(labelOf(d->formalNameField()), "Unit Formal Name *");
    EXPECT_EQ(d->formalNameField()->placeholderText(), "Eg: Kilo Gram, Meter, piece");
    EXPECT_EQ(labelOf(d->decimalsField()), "Number of Decimal Places *");
    EXPECT_EQ(d->decimalsField()->placeholderText(), "Eg: for KG 3, for Box 0");
    EXPECT_EQ(d->decimalsField()->text(), "0");
    EXPECT_EQ(d->saveButton()->text(), "Save Now");
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == d->symbolField(); }));

    // Clicks Save Now and waits until both lines read as expected and the button is enabled again,
    // which marks the end of the check. The guard is tested first, so the poll never reads the
    // fields of a dialog that has closed.
    const auto saveAndWait = [&](const QString &expectSymbol, const QString &expectFormal) {
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
        return pollUntil([&] {
            return !guard || (textUnder(d->symbolField()) == expectSymbol && textUnder(d->formalNameField()) == expectFormal &&
                              d->saveButton()->isEnabled());
        });
    };
    // The symbol first: empty, then taken in another letter case.
    ASSERT_TRUE(saveAndWait("Unit Symbol is required.", ""));
    QTest::keyClicks(d->symbolField(), "kg");
    EXPECT_EQ(textUnder(d->symbolField()), "Used with product info (international symbol preferred).");
    // The seeded unit is "KG", so the comparison ignores letter case.
    ASSERT_TRUE(saveAndWait("A Unit with this Symbol already exists.", ""));
    // Typing removes the message at once and keeps what was typed.
    QTest::keyClicks(d->symbolField(), "s");
    EXPECT_EQ(d->symbolField()->text(), "kgs");
    EXPECT_EQ(textUnder(d->symbolField()), "Used with product info (international symbol preferred).");
    retype(d->symbolField(), QStringLiteral("Ltr"));
    // The formal name is checked only once the symbol has passed: both were empty on the first
    // attempt, and only the symbol had a message.
    ASSERT_TRUE(saveAndWait("Used with product info (international symbol preferred).", "Unit Formal Name is required."));
    // Differs from the seeded name in letter case and outer spaces, and must still count as the
    // same name.
    QTest::keyClicks(d->formalNameField(), " kilo gram ");
    EXPECT_EQ(textUnder(d->formalNameField()), "");
    ASSERT_TRUE(saveAndWait("Used with product info (international symbol preferred).",
                            "A Unit with this Formal Name already exists."));
    // Four refused saves so far, and none of them may have queued anything.
    EXPECT_TRUE(outboxRows().empty());

    retype(d->formalNameField(), QStringLiteral("Litre"));
    retype(d->decimalsField(), QStringLiteral("2.5"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return result->done; }));
    ASSERT_TRUE(result->id);
    // A unit created locally gets a negative id, which cannot be mistaken for the positive ids of
    // the seeded units.
    EXPECT_LT(*result->id, 0);
    const auto queuedUnits = queued("unit.upsert");
    ASSERT_EQ(queuedUnits.size(), 1u);
    // The id stands last because it joins a payload that was built without one. The typed "2.5"
    // arrives as 0 decimals.
    EXPECT_EQ(queuedUnits[0].dump(), Json({{"name", "Ltr"},
                                           {"full_name", "Litre"},
                                           {"decimal_places", 0},
                                           {"product_count", 0},
                                           {"id", *result->id}})
                                         .dump());
    EXPECT_TRUE(snackShown("Saved. Syncing in background\u2026"));
    // The editor's lookups were read again: the new unit is offered.
    EXPECT_TRUE(std::any_of(editor->form().units.begin(), editor->form().units.end(),
                            [&](const Json &u) { return u["id"] == *result->id; }));
}

TEST_F(ProductUnitDialogsTest, EnterWalksTheFieldsToSaveNowWhichSaves) {
    seedCatalog();
    ASSERT_TRUE(openEditor());
    auto result = start(units::addOrEditUnitDialog(editor.data()));
    auto *d = waitForDialog<UnitEditDialog>();
    ASSERT_NE(d, nullptr);
    const auto focused = [] { return QApplication::focusWidget(); };
    ASSERT_TRUE(pollUntil([&] { return focused() == d->symbolField(); }));
    QTest::keyClicks(d->symbolField(), "Ltr");
    QTest::keyClick(d->symbolField(), Qt::Key_Return);
    // Checked without polling: Enter has to move the focus while the key press is being handled.
    ASSERT_EQ(focused(), d->formalNameField());
    QTest::keyClicks(d->formalNameField(), "Litre");
    QTest::keyClick(d->formalNameField(), Qt::Key_Return);
    ASSERT_EQ(focused(), d->decimalsField());
    QTest::keyClick(d->decimalsField(), Qt::Key_Return);
    // Enter in the last field only moves on to the button. The outbox is still empty below, and it
    // takes one more Enter on the button to save.
    ASSERT_EQ(focused(), d->saveButton());
    EXPECT_TRUE(queued("unit.upsert").empty());
    QTest::keyClick(d->saveButton(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return result->done; }));
    ASSERT_TRUE(result->id);
    const auto sent = queued("unit.upsert");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["name"], "Ltr");
    EXPECT_EQ(sent[0]["full_name"], "Litre");
}

TEST_F(ProductUnitDialogsTest, EditingKeepsTheIdAndNeverClashesWithItself) {
    seedCatalog();
    // A second unit whose row can be edited into a clash with "KG" later in the test.
    putRow("catalog_units", {{"id", 32}, {"name", "Dozen"}, {"full_name", "Dozen"}, {"decimal_places", 0}});
    ASSERT_TRUE(openEditor());
    const Json kg = {{"id", 30}, {"name", "KG"}, {"full_name", "Kilo Gram"}};
    // Symbol and formal name stay as stored, so this save passes only if the check leaves out the
    // row with the unit's own id.
    auto result = start(units::addOrEditUnitDialog(editor.data(), kg));
    auto *d = waitForDialog<UnitEditDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Edit Product Unit");
    EXPECT_EQ(d->symbolField()->text(), "KG");
    EXPECT_EQ(d->formalNameField()->text(), "Kilo Gram");
    EXPECT_EQ(d->decimalsField()->text(), "0");  // none stored
    retype(d->decimalsField(), QStringLiteral(" 3 "));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return result->done; }));
    EXPECT_EQ(result->id, 30);
    ASSERT_EQ(queued("unit.upsert").size(), 1u);
    // The product count is not part of an edit, so saving the form does not send one.
    EXPECT_EQ(queued("unit.upsert")[0].dump(), R"({"id":30,"name":"KG","full_name":"Kilo Gram","decimal_places":3})");

    // Another unit's symbol, in any letter case, is refused.
    const Json dozen = {{"id", 32}, {"name", "Dozen"}, {"full_name", "Dozen"}, {"decimal_places", 0}};
    // The first flow has ended, so its result can be replaced by that of a second dialog.
    result = start(units::addOrEditUnitDialog(editor.data(), dozen));
    d = waitForDialog<UnitEditDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->decimalsField()->text(), "0");
    retype(d->symbolField(), QStringLiteral("kg"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return textUnder(d->symbolField()) == "A Unit with this Symbol already exists."; }));
    // The refused dialog stays open and has to be cancelled for its flow to end; the result then
    // has no id.
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("dialogCancel")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return result->done; }));
    EXPECT_FALSE(result->id);
    EXPECT_EQ(queued("unit.upsert").size(), 1u);
}

TEST_F(ProductUnitDialogsTest, CancelEscAndTheCloseButtonWriteNothingAndTheNextDialogStillShows) {
    seedCatalog();
    ASSERT_TRUE(openEditor());
    // Rounds 0 and 3 leave by Esc, round 1 by Cancel and round 2 by the window's close button.
    // Each later round also shows that the one before it did not block the next dialog.
    for (int round = 0; round < 4; ++round) {
        // The add-named flow given the unit table opens this same dialog.
        auto result = start(round == 3 ? product_named_add::quickAddNamed(editor.data(), CatalogLookup::units, "Add Unit")
                                       : units::addOrEditUnitDialog(editor.data()));
        auto *d = waitForDialog<UnitEditDialog>();
        ASSERT_NE(d, nullptr) << round;
        EXPECT_EQ(d->windowTitle(), "Add Product Unit");
        // Both names are valid and unused, so it is only the way out of the dialog that keeps the
        // unit from being written.
        QTest::keyClicks(d->symbolField(), "Tin");
        QTest::keyClicks(d->formalNameField(), "Tin Can");
        if (round == 1) {
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("dialogCancel")), Qt::LeftButton);
        } else if (round == 2) {
            d->windowHandle()->close();  // the window's close button
        } else {
            QTest::keyClick(d->formalNameField(), Qt::Key_Escape);
        }
        ASSERT_TRUE(pollUntil([&] { return result->done; })) << round;
        EXPECT_FALSE(result->id);
    }
    EXPECT_TRUE(outboxRows().empty());
    // Still the two seeded units.
    EXPECT_EQ(rowsOf("catalog_units").size(), 2u);
}

TEST_F(ProductUnitDialogsTest, AStoreWithoutUnitsShowsTheSpinnerThenTheEmptyText) {
    ASSERT_TRUE(openEditor());
    ASSERT_TRUE(editor->form().units.empty());
    // Holding the database keeps the list loading for as long as the test needs to look at the
    // spinner. It must be released before waiting for the load, which could not finish otherwise.
    holdDatabase();
    ManageUnitsDialog *modal = openModal([](std::optional<int64_t>) {});
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->windowTitle(), "Manage Product Unit");
    // The fixed size belongs to the content widget, so it is measured there and not on the dialog
    // window.
    EXPECT_EQ(modal->findChild<QWidget *>(QStringLiteral("catalogDialogContent"))->size(),
              QSize(ManageUnitsDialog::kWidth, ManageUnitsDialog::kHeight));
    EXPECT_EQ(modal->findChild<QLabel *>(QStringLiteral("amberNote"))->text().toStdString(), units::kNote);
    EXPECT_EQ(modal->addButton()->text(), "+ Add New Unit");
    EXPECT_TRUE(modal->loading());
    EXPECT_TRUE(modal->spinner()->isRunning());
    EXPECT_TRUE(modal->spinner()->isVisible());
    auto *empty = modal->findChild<QLabel *>(QStringLiteral("unitListEmpty"));
    ASSERT_NE(empty, nullptr);
    // While loading, the empty text stays hidden, as the list is not yet known to be empty.
    EXPECT_FALSE(empty->isVisible());
    releaseDatabase();
    ASSERT_TRUE(pollUntil([&] { return loaded(modal); }));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text().toStdString(), units::kEmptyText);
    EXPECT_FALSE(modal->spinner()->isRunning());
    QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("unitModalClose")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([] { return !shownDialog<ManageUnitsDialog>(); }));
}

TEST_F(ProductUnitDialogsTest, TheListShowsTheEditorsUnitsWhileItLoadsAndTappingASymbolPicksIt) {
    seedCatalog();
    putRow("catalog_units", {{"id", 32}, {"name", "dozen"}});
    ASSERT_TRUE(openEditor());
    // Starts on Box, so that picking KG is a visible change from 31 to 30.
    editor->form().unitId = 31;
    holdDatabase();
    std::optional<int64_t> picked;
    ManageUnitsDialog *modal = openModal([&](std::optional<int64_t> id) {
        picked = id;
        editor->form().unitId = id;
    });
    ASSERT_NE(modal, nullptr);
    // No spinner while the editor has units: its list stands in.
    EXPECT_TRUE(modal->loading());
    EXPECT_FALSE(modal->spinner()->isVisible());
    // These rows can only come from the editor's form, since the database is still held.
    EXPECT_EQ(shownSymbols(modal), (QStringList{"Box", "dozen", "KG"}));
    releaseDatabase();
    ASSERT_TRUE(pollUntil([&] { return loaded(modal); }));
    // Ordered by name regardless of case; the cells of a row without formal name or decimals.
    EXPECT_EQ(shownSymbols(modal), (QStringList{"Box", "dozen", "KG"}));
    QStringList cells;
    auto *grid = modal->findChild<QWidget *>(QStringLiteral("unitTableGrid"));
    ASSERT_NE(grid, nullptr);
    auto *layout = qobject_cast<QGridLayout *>(grid->layout());
    ASSERT_NE(layout, nullptr);
    for (int col = 0; col < 4; ++col) {
        auto *header = qobject_cast<QLabel *>(layout->itemAtPosition(0, col)->widget());
        cells << header->text();
    }
    cells << qobject_cast<QLabel *>(layout->itemAtPosition(0, 4)->widget())->text();
    EXPECT_EQ(cells, (QStringList{"Symbol", "Formal Name", "Decimals", "Product Count", "Action"}));
    // A unit stored with only an id and a name shows a dash for the formal name and 0 for both
    // numbers.
    EXPECT_EQ(qobject_cast<QLabel *>(layout->itemAtPosition(3, 1)->widget())->text(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(qobject_cast<QLabel *>(layout->itemAtPosition(3, 2)->widget())->text(), "0");
    EXPECT_EQ(qobject_cast<QLabel *>(layout->itemAtPosition(3, 3)->widget())->text(), "0");
    auto *edit = rowButton<QToolButton>(modal, "unitEdit:", "KG");
    auto *remove = rowButton<QToolButton>(modal, "unitDelete:", "KG");
    ASSERT_TRUE(edit && remove);
    EXPECT_EQ(edit->toolTip(), "Edit");
    EXPECT_EQ(remove->toolTip(), "Delete");

    QPointer<QDialog> guard(modal);
    QTest::mouseClick(rowButton<QPushButton>(modal, "unitPick:", "KG"), Qt::LeftButton);
    // The callback runs within the click itself, so the value is there without waiting; the
    // closing of the modal is waited for.
    EXPECT_EQ(picked, 30);
    ASSERT_TRUE(closed(guard));
    EXPECT_EQ(editor->form().unitId, 30);
    // Picking changes the form only and queues nothing.
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(ProductUnitDialogsTest, AUnitAddedFromTheSecondaryPickerBecomesTheSecondaryUnitAndTheModalStays) {
    seedCatalog();
    ASSERT_TRUE(openEditor());
    ManageUnitsDialog *modal = openModal([this](std::optional<int64_t> id) {
        // The modal keeps this callback for as long as it is open, so the editor is checked before
        // its form is touched.
        if (editor) editor->form().secondaryUnitId = id;
    });
    ASSERT_NE(modal, nullptr);
    ASSERT_TRUE(pollUntil([&] { return loaded(modal); }));
    QTest::mouseClick(modal->addButton(), Qt::LeftButton);
    auto *d = waitForDialog<UnitEditDialog>();
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->symbolField(), "Ltr");
    QTest::keyClicks(d->formalNameField(), "Litre");
    retype(d->decimalsField(), QStringLiteral("3"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    // Saving the new unit runs the picker's callback with its id, just as tapping a symbol would,
    // but without closing the modal.
    ASSERT_TRUE(pollUntil([&] { return editor->form().secondaryUnitId.has_value(); }));
    EXPECT_LT(*editor->form().secondaryUnitId, 0);
    // Waits for the symbol as well as the load, because the modal also counts as loaded before its
    // reload has begun.
    ASSERT_TRUE(pollUntil([&] { return loaded(modal) && shownSymbols(modal).contains("Ltr"); }));
    EXPECT_TRUE(modal->isVisible());
    EXPECT_EQ(shownSymbols(modal), (QStringList{"Box", "KG", "Ltr"}));

    // Editing from the table refreshes the row; the modal still stays.
    QTest::mouseClick(rowButton<QToolButton>(modal, "unitEdit:", "Box"), Qt::LeftButton);
    d = waitForDialog<UnitEditDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Edit Product Unit");
    retype(d->formalNameField(), QStringLiteral("Carton"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    // The rows are read only when no load is running, and the poll goes on until Box carries the
    // new formal name.
    ASSERT_TRUE(pollUntil([&] {
        if (!loaded(modal)) return false;
        for (const Json &row : modal->shownRows())
            if (row.value("name", "") == "Box") return row.value("full_name", "") == "Carton";
        return false;
    }));
    EXPECT_TRUE(modal->isVisible());
    // Still the new unit, by now maybe under the server id the push gave it.
    EXPECT_EQ(editor->form().unitNameById(editor->form().secondaryUnitId), "Ltr");
}

TEST_F(ProductUnitDialogsTest, DeleteRefusesAUnitInUseAndDropsAnUnusedOneWithoutAQuestion) {
    seedCatalog();
    // Two products use KG and none uses Box, which makes one unit undeletable and leaves the other
    // free.
    putRow("catalog_products", {{"id", 801}, {"name", "Rice"}, {"unit_id", 30}});
    putRow("catalog_products", {{"id", 802}, {"name", "Dal"}, {"unit_id", 30}});
    ASSERT_TRUE(openEditor());
    ManageUnitsDialog *modal = openModal([](std::optional<int64_t>) {});
    ASSERT_NE(modal, nullptr);
    // The list recounts the products first.
    ASSERT_TRUE(pollUntil([&] { return loaded(modal); }));
    ASSERT_EQ(modal->shownRows().size(), 2u);
    // Box sorts before KG, so KG is the second row. Its 2 comes from counting the two products
    // above.
    EXPECT_EQ(modal->shownRows()[1]["product_count"], 2);

    QTest::mouseClick(rowButton<QToolButton>(modal, "unitDelete:", "KG"), Qt::LeftButton);
    // The refusal needs no waiting: the count already in the row decides it.
    ASSERT_TRUE(snacks.last());
    EXPECT_EQ(snacks.last()->text, "Cannot delete \u2014 2 product(s) use this unit.");
    EXPECT_TRUE(outboxRows().empty());
    EXPECT_EQ(shownSymbols(modal), (QStringList{"Box", "KG"}));

    // Emptied so that the check for no snack further down concerns the delete of Box alone.
    snacks.clear();
    QTest::mouseClick(rowButton<QToolButton>(modal, "unitDelete:", "Box"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return loaded(modal) && shownSymbols(modal) == QStringList{"KG"}; }));
    // The one dialog is the modal itself.
    EXPECT_EQ(shownDialogCount<QDialog>(), 1);  // no question was asked
    const auto deletes = queued("unit.delete");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].dump(), R"({"id":31})");
    EXPECT_TRUE(snacks.bars.empty());  // the bar is off for deletes
    // The local row is gone as soon as the delete is queued, without waiting for the server.
    EXPECT_EQ(rowsOf("catalog_units").size(), 1u);
    // The editor's own list followed at once.
    ASSERT_EQ(editor->form().units.size(), 1u);
    EXPECT_EQ(editor->form().units[0]["id"], 30);
}

TEST_F(ProductUnitDialogsTest, AnEditorClosedWhileTheUnitIsWrittenGetsNothing) {
    seedCatalog();
    ASSERT_TRUE(openEditor());
    auto result = start(units::addOrEditUnitDialog(editor.data()));
    auto *d = waitForDialog<UnitEditDialog>();
    ASSERT_NE(d, nullptr);
    // Turns null when the flow lets the dialog go, which is the moment this test has to catch.
    QPointer<QDialog> guard(d);
    QTest::keyClicks(d->symbolField(), "Tin");
    QTest::keyClicks(d->formalNameField(), "Tin Can");
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    // The check runs before the hold; the write waits behind it. The flow lets the
    // dialog go only once it has resumed, right before it starts the write.
    holdDatabase();
    // From here the flow has passed its check and its write is stuck behind the hold, so the
    // editor can be deleted in the middle of it.
    ASSERT_TRUE(pollUntil([&] { return !guard; }));
    delete editor.data();
    releaseDatabase();
    ASSERT_TRUE(pollUntil([&] { return result->done; }));
    // The flow ends without an id although the write succeeds, as there is no editor left to hand
    // the unit to.
    EXPECT_FALSE(result->id);
    // What was written stays written and queued.
    ASSERT_TRUE(pollUntil([&] { return rowsOf("catalog_units").size() == 3u; }));
}

} // namespace product_unit_dialogs_test

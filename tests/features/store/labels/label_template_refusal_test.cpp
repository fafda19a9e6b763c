// Shared templates that would crash or freeze the till: a layout nested far too deep,
// or holding far too many objects. Reading them refuses them with the reason, on the
// test's thread and on one with the 1 MB stack of a Windows main thread; the designer
// and the print refuse them with one message, and the crash log says why.
#include "core/utils/crash_log.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "features/store/labels/label_template_designer.h"
#include "features/store/labels/label_template_designer_dialog.h"
#include "features/store/labels/product_label_print_helper.h"
#include "label_print_fixture.h"
#include "support/crash_log_entries.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace label_template_refusal_test {

using namespace label_print;
using namespace label_print_fixture;
using label_template_designer::LabelTemplateDraft;
using testing_support::awaitOrFail;

namespace {

// Templates are saved and read back under the same store id, so the rows written by a test are the
// ones it finds.
constexpr int64_t kStore = 7;
// Used both as a nesting depth and as an object count, far beyond the two limits named in the
// refusals.
constexpr int kHostile = 100000;

// A layout whose one object holds a value nested `depth` arrays deep.
std::string deepFabric(int depth) {
    // Put together as text, so the helper itself does not have to build, write out or destroy a
    // deeply nested Json value.
    std::string s = R"({"width":50,"height":25,"objects":[{"id":"o1","text":"{price}","extra":)";
    s.append(size_t(depth), '[');
    s.append(size_t(depth), ']');
    return s + "}]}";
}

// A layout of `count` small price fields.
std::string crowdedFabric(int count) {
    Json doc = {{"width", 50}, {"height", 25}, {"objects", Json::array()}};
    for (int i = 0; i < count; ++i)
        doc["objects"].push_back({{"id", "o" + std::to_string(i)}, {"text", "{price}"}, {"left", 1}, {"top", 1}});
    return doc.dump();
}

// A layout and what reading it should say. The name also labels failures and is compared by text
// in the first test below.
struct Case {
    const char *name;
    std::string fabric;
    std::optional<std::string> refusal;  // none: readable
};

// The order matters: other tests take the first entry as the too deep one. The readable pair marks
// the accepted side: 200 arrays plus the few levels around them stay under 256, and 2,000 objects
// is exactly the limit, since just more than that is refused.
std::vector<Case> cases() {
    return {
        {"nested 100,000 deep", deepFabric(kHostile), "its layout is nested deeper than 256 levels"},
        {"100,000 objects", crowdedFabric(kHostile), "it holds 100000 objects, more than 2000"},
        {"nested 200 deep", deepFabric(200), std::nullopt},
        {"2,000 objects", crowdedFabric(2000), std::nullopt},
    };
}

// A full label row from the fixture, with its layout replaced by the given text.
Json templateRow(const std::string &fabric) {
    Json r = LabelPrintFixture::row(9, "Shared");
    r["fabric_json"] = fabric;
    return r;
}

// What reading the case gives, in one text; runs whole on the calling thread.
std::string readCase(const Case &c) {
    // Sends the same row through the refusal check, the decoder, the draft and the renderer, and
    // joins what they say with " / ". One string comparison then covers all four, so a path that
    // read a refused layout after all would stand out.
    const Json row = templateRow(c.fabric);
    std::string out = LabelTemplateDraft::fabricRefusal(row["fabric_json"]).value_or("readable");
    out += LabelTemplateDraft::decodeFabric(row["fabric_json"]) ? " / decoded" : " / none";
    const LabelTemplateDraft draft = LabelTemplateDraft::open(row);
    out += " / " + std::to_string(draft.objects.size()) + " objects";
    LabelPrintInputs in;
    in.product = LabelPrintFixture::product42();
    in.templateRow = row;
    // The renderer reports a refused layout by throwing, unlike the three calls above, which
    // return a value; its message becomes the last part of the text.
    try {
        (void)LabelPdfRenderer(in).fabric();
        out += " / prints";
    } catch (const std::exception &e) {
        out += std::string(" / ") + e.what();
    }
    return out;
}

// Builds the text readCase should give. For a refused case the object count passed in is ignored,
// as the draft must then be empty.
std::string expected(const Case &c, int objects) {
    if (c.refusal) return *c.refusal + " / none / 0 objects / This label template cannot be read.";
    return "readable / decoded / " + std::to_string(objects) + " objects / prints";
}

// Points the crash log at a file in a temporary folder for as long as the object lives, then puts
// the earlier path back. before_ is set in the initializer list, ahead of the change, and the
// destructor's body runs before dir_ is removed, so the log does not point into a deleted folder.
class CrashLogScope {
public:
    CrashLogScope() : before_(crash_log::path()) { crash_log::setPath(QDir(dir_.path()).filePath("crash.log")); }
    ~CrashLogScope() { crash_log::setPath(before_); }
    QStringList entries() const { return testing_support::crashLogEntries(QDir(dir_.path()).filePath("crash.log")); }

private:
    QTemporaryDir dir_;
    QString before_;
};

} // namespace

TEST(LabelTemplateRefusal, TooDeepOrTooCrowdedIsRefusedWithItsReasonAndTheRestStillReads) {
    for (const Case &c : cases()) {
        // The layout nested 200 deep has a single object, however deep its value is; the crowded
        // one has its full 2000.
        const int objects = std::string(c.name) == "2,000 objects" ? 2000 : 1;
        EXPECT_EQ(readCase(c), expected(c, objects)) << c.name;
    }
}

TEST(LabelTemplateRefusal, TheDeepTemplateIsRefusedOnAThreadWithAWindowsMainThreadsStack) {
    const Case deep = cases()[0];
    std::string seen;
    // The lambda writes to a local by reference. That works because wait() below joins the thread
    // before the text is read.
    std::unique_ptr<QThread> thread(QThread::create([&] { seen = readCase(deep); }));
    // 1 << 20 is 1,048,576 bytes. The size has to be set before start(), as it has no effect on a
    // thread that is already running.
    thread->setStackSize(1u << 20);
    thread->start();
    ASSERT_TRUE(thread->wait(QDeadlineTimer(60000))) << "the read did not end within a minute";
    EXPECT_EQ(seen, expected(deep, 1));
}

// Adds a database, one printer and a redirected crash log to the label print fixture, so the real
// print and designer flows can run against a saved template.
class LabelTemplateRefusalFlow : public ::testing::Test, public LabelPrintFixture {
protected:
    void SetUp() override {
        env.openDatabase();
        service->printers = printers({"Label Printer"});
    }
    void addTemplate(const std::string &fabric) {
        auto payload = std::make_shared<Json>(templateRow(fabric));
        // The fixture's row carries an id; it is dropped so that the template is handed over as
        // one not yet saved.
        payload->erase("id");
        awaitOrFail(CatalogRepository::saveNamedItemLocal(payload, kStore, "label_templates"));
    }
    CrashLogScope crashLog;
};

TEST_F(LabelTemplateRefusalFlow, PrintAndDesignerRefuseWithTheMessageAndTheCrashLogSaysWhy) {
    for (const Case &c : cases()) {
        if (!c.refusal) continue;
        SCOPED_TRACE(c.name);
        // Clears the template of the previous case, so the first list item and the single row
        // expected below are this case's own.
        awaitOrFail(AppDatabase::instance().execute("DELETE FROM label_templates"));
        addTemplate(c.fabric);
        snacks.clear();

        // Printing a product's labels with it: chosen, then refused before the quantity.
        QCoro::Task<void> flow = ProductLabelPrintHelper::printForProduct(window.centralWidget(), product42(), kStore,
                                                                          QStringLiteral("Sharma Kirana"));
        auto *choose = waitForDialog<ChooseLabelTemplateDialog>();
        ASSERT_NE(choose, nullptr);
        const QRect first = choose->list()->visualItemRect(choose->list()->item(0));
        QTest::mouseClick(choose->list()->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(choose->list()->viewport(), Qt::LeftButton, {}, first.center());
        ASSERT_TRUE(pollUntil([&] { return snacks.last().has_value(); })) << "no message after the choice";
        awaitOrFail(std::move(flow));
        // The quantity dialog must not be open, which shows that the refusal came before that
        // step.
        EXPECT_EQ(shownDialog<PrintLabelDialog>(), nullptr);
        ASSERT_TRUE(snacks.last());
        EXPECT_EQ(snacks.last()->text, "This label template cannot be read.");

        // Editing it in the designer: refused before the designer opens.
        const std::vector<Json> rows = awaitOrFail(CatalogRepository::tableRows("label_templates", kStore));
        ASSERT_EQ(rows.size(), 1u);
        // Without this, the message left by the print flow would satisfy the check on the
        // designer.
        snacks.clear();
        const std::optional<Json> saved =
            awaitOrFail(LabelTemplateDesignerDialog::open(QPointer<QWidget>(window.centralWidget()), rows[0]));
        // A refused template gives no saved row, the caller's sign that nothing is to be stored.
        EXPECT_FALSE(saved);
        EXPECT_EQ(shownDialog<LabelTemplateDesignerDialog>(), nullptr);
        ASSERT_TRUE(snacks.last());
        EXPECT_EQ(snacks.last()->text, "This label template cannot be read.");

        const QStringList log = crashLog.entries();
        ASSERT_FALSE(log.isEmpty());
        // The log grows over the cases, so the last entry is the one to look at. Just its ending
        // is compared, leaving the text ahead of the reason open.
        EXPECT_TRUE(log.last().endsWith(QString::fromStdString(" refused: " + *c.refusal))) << log.last().toStdString();
    }
}

TEST_F(LabelTemplateRefusalFlow, ThePreviewOfARefusedTemplateSaysSoInsteadOfPrintingBlankLabels) {
    auto *preview = openPreview(args(1, templateRow(cases()[0].fabric)));
    ASSERT_NE(preview, nullptr);
    auto *error = preview->findChild<QLabel *>("pdfPreviewError");
    ASSERT_NE(error, nullptr);
    // Polled because the error may appear some time after the preview opens; finding the label
    // does not yet mean that it is shown.
    EXPECT_TRUE(pollUntil([&] { return error->isVisible(); }));
    // Compares the ending, so the preview may put words of its own before the shared message.
    EXPECT_TRUE(error->text().endsWith("This label template cannot be read.")) << error->text().toStdString();
}

} // namespace label_template_refusal_test

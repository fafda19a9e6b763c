// A label job made of several documents through the Qt print service's system dialog,
// printed to a PDF file as a shop without a label printer would: every part's pages, in
// order, in one file on the label's own paper.
#include "core/widgets/render_util.h"
#include "label_print_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace label_print_to_file_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// Runs the poppler tool and waits for it, then hands back its standard output. A tool that cannot
// start, takes longer than 60 seconds, crashes or exits non-zero gives nullopt, so a PDF that is
// absent or unreadable shows up as an empty result.
std::optional<QString> pdfinfo(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The print service opens the dialog itself and returns just a task, so the dialog is found by
// scanning the application's top-level widgets. Hidden dialogs are passed over, and null means it
// is not on screen yet, which lets the caller poll.
QPrintDialog *shownPrintDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QPrintDialog *>(w); d && d->isVisible()) return d;
    return nullptr;
}

} // namespace

TEST(LabelPrintToFile, PartsOfOneJobLandInOneFileInOrder) {
    testing_support::TestEnv env;
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    LabelPdfFonts::setFolder(label_fixtures::shippedFontFolder());
    const Json row = label_print_fixture::LabelPrintFixture::row(1, "Shelf 50x25");
    std::vector<QByteArray> parts;
    // Two separate documents of 3 and 2 labels. The counts differ, so a file that lost one part
    // would show 2 or 3 pages and not 5.
    for (int quantity : {3, 2}) {
        LabelPrintInputs in = label_fixtures::inputs(row, quantity, false, 50, 25);
        parts.push_back(awaitOrFail(LabelPdfRenderer::generateBytes(in, true)).bytes);
    }
    auto service = platform::makeQtPrintService();
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("labels.pdf"));
    // PDF points in a millimetre: 72 / 25.4 = 2.8346, so 50 x 25 mm becomes 141.73 x 70.87 points,
    // the size checked at the end.
    const double mm = 72.0 / 25.4;
    // The task is kept and not awaited here: it finishes after the dialog closes, and the dialog
    // has to be filled in by the code below.
    QCoro::Task<bool> printing = service->printPdfPartsWithDialog(parts, QStringLiteral("label_42"),
                                                                  {50 * mm, 25 * mm, 0, 0, 0, 0}, &parent);
    QPrintDialog *dialog = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (dialog = shownPrintDialog()) != nullptr; }));
    auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
    auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    ASSERT_TRUE(printers && file) << "the system dialog's printer list and file field";
    const int toFile = printers->findText(QStringLiteral("Print to File (PDF)"));
    // findText gives -1 for a missing entry, and setting that index would leave the list with no
    // printer chosen.
    ASSERT_GE(toFile, 0);
    printers->setCurrentIndex(toFile);
    file->setText(out);
    dialog->accept();
    EXPECT_TRUE(awaitOrFail(std::move(printing)));
    const auto info = pdfinfo(out);
    ASSERT_TRUE(info) << "no PDF written to " << out.toStdString();
    // The \b keeps a count such as 50 or 51 from matching the 5.
    EXPECT_TRUE(info->contains(QRegularExpression(QStringLiteral(R"(Pages:\s+5\b)")))) << info->toStdString();
    const auto size = QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(*info);
    ASSERT_TRUE(size.hasMatch());
    // One point of tolerance is about 0.35 mm, enough for rounding of the paper size but far from
    // another label size.
    EXPECT_NEAR(size.captured(1).toDouble(), 141.73, 1.0);
    EXPECT_NEAR(size.captured(2).toDouble(), 70.87, 1.0);
    EXPECT_TRUE(info->contains(QStringLiteral("label_42")));
    // Kept for a person to look at.
    const QString kept = QDir(render_util::renderDir()).filePath(QStringLiteral("label_print_to_file.pdf"));
    // QFile::copy refuses to overwrite, so the copy of an earlier run has to go first.
    QFile::remove(kept);
    QFile::copy(out, kept);
}

} // namespace label_print_to_file_test

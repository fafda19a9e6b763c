// The provider rich text gets its pictures from: the app's own resources, nothing else.
#include "core/utils/rich_text_resources.h"
#include "support/open_watch.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

namespace rich_text_resources_test {

using testing_support::OpenWatch;

namespace {

// Lays out and paints rich text that names `watch`'s file and pipe, as a label and as a
// document of its own.
void showRichText(const OpenWatch &watch) {
    QLabel label;
    label.setTextFormat(Qt::RichText);
    label.setText(watch.hostile(QStringLiteral("Tea")) +
                  QStringLiteral("<img src=\"%1\">").arg(QUrl::fromLocalFile(watch.filePath()).toString()));
    label.adjustSize();
    label.show();
    (void)label.grab();
    QTextDocument document;
    document.setHtml(watch.hostile(QStringLiteral("Tea")));
    (void)document.size();
}

struct ProviderScope {
    ProviderScope() { rich_text_resources::install(); }
    ~ProviderScope() { QTextDocument::setDefaultResourceProvider(nullptr); }
};

} // namespace

TEST(RichTextResources, RichTextOpensNoFileAndNoPipeOnceInstalled) {
    {
        // Without the provider Qt reads what the text names: the watch sees it.
        OpenWatch watch;
        showRichText(watch);
        EXPECT_TRUE(watch.fileOpened() && watch.pipeOpened()) << "the watch saw no open: the check below proves nothing";
    }
    ProviderScope provider;
    OpenWatch watch;
    showRichText(watch);
    EXPECT_FALSE(watch.fileOpened());
    EXPECT_FALSE(watch.pipeOpened());
}

TEST(RichTextResources, ServesTheAppsOwnResourcesAndABlankForEverythingElse) {
    const QVariant own = rich_text_resources::serve(QUrl(QStringLiteral("qrc:/assets/app_icon.png")));
    QImage icon;
    ASSERT_EQ(own.typeId(), QMetaType::QByteArray);
    EXPECT_TRUE(icon.loadFromData(own.toByteArray()));
    EXPECT_GT(icon.width(), 1);

    OpenWatch watch;
    const QString others[] = {
        QStringLiteral("qrc:/no/such/picture.png"),
        QUrl::fromLocalFile(watch.filePath()).toString(),
        watch.filePath(),
        QStringLiteral("/dev/zero"),
        QStringLiteral("http://127.0.0.1:9/x.png"),
        QStringLiteral("file://host/share/x.png"),
        QStringLiteral("\\\\host\\share\\x.png"),
        QStringLiteral("data:image/png;base64,iVBORw0KGgo="),
        QStringLiteral("x.png"),
    };
    for (const QString &name : others) {
        const QVariant served = rich_text_resources::serve(QUrl(name));
        ASSERT_EQ(served.typeId(), QMetaType::QImage) << name.toStdString();
        EXPECT_EQ(served.value<QImage>().size(), QSize(1, 1)) << name.toStdString();
    }
    EXPECT_FALSE(watch.fileOpened());
}

TEST(RichTextResources, OurOwnPicturesStillShowInRichText) {
    ProviderScope provider;
    QTextDocument document;
    document.setHtml(QStringLiteral("<img src=\":/assets/app_icon.png\">"));
    EXPECT_GT(document.size().width(), 16);
}

} // namespace rich_text_resources_test

// The provider rich text gets its pictures from: the app's own resources, a blank for
// everything else.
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

// Puts the provider in place for one test and clears it at the end of the scope. The default
// provider is process-wide, so leaving it set would change how documents in later tests load their
// pictures.
struct ProviderScope {
    ProviderScope() { rich_text_resources::install(); }
    ~ProviderScope() { QTextDocument::setDefaultResourceProvider(nullptr); }
};

} // namespace

TEST(RichTextResources, ServesTheAppsOwnResourcesAndABlankForEverythingElse) {
    const QVariant own = rich_text_resources::serve(QUrl(QStringLiteral("qrc:/assets/app_icon.png")));
    QImage icon;
    ASSERT_EQ(own.typeId(), QMetaType::QByteArray);
    EXPECT_TRUE(icon.loadFromData(own.toByteArray()));
    // The blank is 1 x 1, so a width above 1 proves that the real icon came back.
    EXPECT_GT(icon.width(), 1);

    // The watched file goes into the list twice, as a file URL and as a bare path, so the check
    // after the loop covers both spellings.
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
        ASSERT_EQ(served.typeId(), QMetaType::QByteArray) << name.toStdString();
        QImage blank;
        EXPECT_TRUE(blank.loadFromData(served.toByteArray())) << name.toStdString();
        EXPECT_EQ(blank.size(), QSize(1, 1)) << name.toStdString();
    }
    EXPECT_FALSE(watch.fileOpened());
}

TEST(RichTextResources, OurOwnPicturesStillShowAndAnAddressFromOutsideShowsNothing) {
    // Declared ahead of the documents, so it is there when they load and is removed after they are
    // gone.
    ProviderScope provider;
    QTextDocument own;
    own.setHtml(QStringLiteral("<img src=\":/assets/app_icon.png\">"));
    EXPECT_GT(own.size().width(), 16);
    // Without the provider Qt draws its 16 px "missing file" picture in its place.
    QTextDocument outside;
    outside.setHtml(QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\">"));
    // A 1 px blank between the default 4 px margins makes about 9; the 16 px picture would make
    // 24.
    EXPECT_LT(outside.size().width(), 12);
}

} // namespace rich_text_resources_test

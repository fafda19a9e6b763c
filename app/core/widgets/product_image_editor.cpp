/*
 * Shows the platform's image editor in a frameless dialog and stores the bytes it delivers as a
 * file. The editor's callbacks end the dialog, the waiting coroutine then resumes, and storeEdit
 * writes the result. Window, page and navigator can disappear during the wait, so they are held
 * through QPointer. A list of photos runs through the same path one page at a time.
 */
#include "core/widgets/product_image_editor.h"

#include "core/widgets/app_navigator.h"
#include "platform/image_editor.h"
#include "platform/platform_services.h"

#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace product_image_editor {
namespace {

// Bounds the search for a free name: at one millisecond per step it covers 100 seconds of names.
constexpr int kMaxNameSteps = 100000;

// Keeps the page over the whole window while the window moves or changes size.
class CoverWindow : public QObject {
public:
    // The page owns this object, so it ends with the page. The first follow places the page at
    // once, before any move or resize arrives.
    CoverWindow(QWidget *window, QWidget *page) : QObject(page), window_(window), page_(page) {
        window->installEventFilter(this);
        follow();
    }
    ~CoverWindow() override {
        if (window_) window_->removeEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) follow();
        return false;
    }

private:
    void follow() {
        if (window_ && page_) page_->setGeometry(window_->geometry());
    }
    QPointer<QWidget> window_;
    QPointer<QWidget> page_;
};

// QFile::flush only hands the data to the operating system; this asks the system to write it to
// the device.
void syncToDisk(QFile &file) {
#if defined(_WIN32)
    _commit(file.handle());
#else
    ::fsync(file.handle());
#endif
}

// A new file for every edit: when the millisecond's name is taken (two edits in one
// millisecond), the next millisecond is used, so no edit ever replaces another.
QString storeEdit(const QByteArray &bytes) {
    const QString dir = QDir(platform::Registry::folders().tempDir()).filePath(kEditsFolder);
    if (!QDir().mkpath(dir)) throw std::runtime_error("Could not create the folder " + dir.toStdString());
    int64_t ms = platform::Registry::clock().nowMillis();
    for (int step = 0; step < kMaxNameSteps; ++step, ++ms) {
        const QString path = QDir(dir).filePath(QStringLiteral("edit_%1.jpg").arg(ms));
        QFile file(path);
        // NewOnly makes the check and the creation one step, so an existing file is not opened. If
        // edit_1000.jpg exists, the loop goes on to edit_1001.jpg; a failure without such a file
        // is a real error and is thrown.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path)) continue;
            throw std::runtime_error("Could not write " + path.toStdString() + ": " + file.errorString().toStdString());
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            // The reason is read before close and remove, which can reset it. Removing the file
            // leaves no partly written photo behind.
            const std::string why = file.errorString().toStdString();
            file.close();
            file.remove();
            throw std::runtime_error("Could not write " + path.toStdString() + ": " + why);
        }
        syncToDisk(file);
        file.close();
        return path;
    }
    throw std::runtime_error("No free file name for the edited photo in " + dir.toStdString());
}

} // namespace

QCoro::Task<std::optional<QString>> openProductImageEditor(QWidget *context, QString path) {
    if (!QFileInfo(path).isFile()) co_return std::nullopt;
    QPointer<NavigatorState> navigator = AppNavigator::stateOrFallback();
    QWidget *window = context ? context->window() : nullptr;

    QPointer<QDialog> page = new QDialog(window, Qt::Dialog | Qt::FramelessWindowHint);
    page->setObjectName(QStringLiteral("productImageEditorPage"));
    if (window) {
        new CoverWindow(window, page);
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        page->setGeometry(screen->availableGeometry());
    }
    // The bytes are shared between the callback and the coroutine, which reads them after the
    // dialog has ended.
    auto finished = std::make_shared<QByteArray>();
    platform::ImageEditor::Callbacks callbacks;
    callbacks.onFinished = [page, navigator, finished](const QByteArray &bytes) {
        if (!page || !navigator) return;
        NavigatorRoute *route = navigator->routeOf(page);
        // A result counts only while this page is the top route, so a late callback cannot end a
        // page that is covered or already gone. The bytes are stored before done, which lets the
        // waiting coroutine go on.
        if (!route || navigator->topRoute() != route) return;
        *finished = bytes;
        page->done(QDialog::Accepted);
    };
    callbacks.onClosed = [page, navigator] {
        if (!page || !navigator) return;
        NavigatorRoute *route = navigator->routeOf(page);
        if (!route || navigator->topRoute() != route || !navigator->canPop()) return;
        // Closing leaves finished empty, so the task gives no path whatever code the dialog
        // reports.
        navigator->pop(route);
    };
    QWidget *editor = platform::Registry::imageEditor()->createEditor(path, std::move(callbacks), page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    editor->setFocus();

    // Esc closes the page without a result, through the app's Esc layer.
    const std::optional<int> code = co_await navigator->showDialog(page, RouteOptions{{}, false});
    // Deletion is put off to the event loop because the dialog or its editor may still be running
    // the call that ended it.
    if (page) page->deleteLater();
    if (code != QDialog::Accepted || finished->isEmpty()) co_return std::nullopt;
    co_return storeEdit(*finished);
}

QCoro::Task<QStringList> editPickedImagePaths(QWidget *context, QStringList paths) {
    // The context can be destroyed while an editor is open, so it is tested again before each
    // photo. Edits made up to then are still returned, but a storing error leaves the loop as an
    // exception and no list is returned.
    QPointer<QWidget> screen = context;
    QStringList edited;
    for (const QString &path : paths) {
        if (!screen || !screen->isVisible()) break;
        const std::optional<QString> stored = co_await openProductImageEditor(screen, path);
        if (stored && !stored->isEmpty()) edited << *stored;
    }
    co_return edited;
}

} // namespace product_image_editor

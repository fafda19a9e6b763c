/*
 * Sets up a picture and a named pipe in a temporary directory and notes when something opens them.
 * Inotify queues events for the picture until fileOpened() drains them, while a thread keeps
 * trying the pipe and sets an atomic flag.
 */
#include "support/open_watch.h"

#include <QImage>
#include <QTextDocument>
#include <chrono>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

OpenWatch::OpenWatch() {
    file_ = dir_.filePath(QStringLiteral("watched.png"));
    pipe_ = dir_.filePath(QStringLiteral("pipe.png"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(file_, "PNG");
    ::mkfifo(pipe_.toLocal8Bit().constData(), 0600);
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Added after the picture is saved, so that writing it does not count as an open.
    if (inotify_ >= 0) ::inotify_add_watch(inotify_, file_.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS);
    const std::string pipe = pipe_.toStdString();
    writer_ = std::thread([this, pipe] {
        while (!stop_) {
            // Only succeeds while a reader has the pipe open (or waits in open).
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                pipeOpened_ = true;
                ::close(fd);  // the reader reads the end of the pipe and goes on
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

OpenWatch::~OpenWatch() {
    // Must come before join(), which would otherwise wait forever on the loop.
    stop_ = true;
    writer_.join();
    if (inotify_ >= 0) ::close(inotify_);
}

QString OpenWatch::hostile(const QString &name) const {
    // One arg() call replaces all three places in a single pass, so a "%1" inside the name stays
    // as it is.
    return QStringLiteral("<img src=\"%1\"><img src=\"%2\">%3").arg(file_, pipe_, name);
}

bool OpenWatch::fileOpened() {
    if (inotify_ < 0) return fileOpened_;
    // The descriptor does not block, so read() fails once the queue is empty and ends the loop.
    // Events are not parsed: one is enough, and the flag then stays set.
    alignas(inotify_event) char buffer[4096];
    while (::read(inotify_, buffer, sizeof buffer) > 0) fileOpened_ = true;
    return fileOpened_;
}

QString shownAsQtWould(const QString &text) {
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument document;  // reading markup loads no picture; only a layout would
    document.setHtml(text);
    return document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}

} // namespace testing_support

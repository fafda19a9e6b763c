#pragma once
// A picture file and a named pipe that report whether anything opened them. Outside
// text names them in <img src=...>: a rich text reading of it opens the file (seen with
// inotify) or the pipe (seen by a writer that gets through only while a reader is
// inside open, and lets that reader go at once, so a failing test never hangs).
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

namespace testing_support {

class OpenWatch {
public:
    OpenWatch();
    ~OpenWatch();
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    QString filePath() const { return file_; }
    QString pipePath() const { return pipe_; }
    // `name` after an <img> of the file and one of the pipe, as a hostile name would be.
    QString hostile(const QString &name) const;

    // Whether the file was opened since the watch began (reads what inotify queued).
    bool fileOpened();
    bool pipeOpened() const { return pipeOpened_; }
    bool anyOpened() { return fileOpened() || pipeOpened(); }

private:
    QTemporaryDir dir_;
    QString file_, pipe_;
    int inotify_ = -1;
    bool fileOpened_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> pipeOpened_{false};
    std::thread writer_;
};

// What a label in automatic format or a tooltip shows of `text`: the text itself, or the
// characters of the rich text Qt reads it as.
QString shownAsQtWould(const QString &text);

} // namespace testing_support

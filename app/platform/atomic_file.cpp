#include "platform/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

bool replaceFileAtomically(const QString &path, const QByteArray &bytes, const std::function<void()> &beforeRename,
                           QString *error) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes a temporary file in the same folder, syncs it and renames it over
    // the target on commit; without commit the temporary file is dropped.
    QSaveFile file(path);
    const auto failed = [&] {
        if (error) *error = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) return failed();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (beforeRename) beforeRename();
    if (!file.commit()) return failed();
    return true;
}

} // namespace platform

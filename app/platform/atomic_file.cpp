#include "platform/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

bool replaceFileAtomically(const QString &path, const QByteArray &bytes, const std::function<void()> &beforeRename) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes a temporary file in the same folder, syncs it and renames it over
    // the target on commit; without commit the temporary file is dropped.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    if (beforeRename) beforeRename();
    return file.commit();
}

} // namespace platform

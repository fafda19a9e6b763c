#pragma once
// Replacing a file's contents so that a crash, a kill or a power cut at any moment leaves
// either the old or the new contents, never a part of them.
#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// Writes a temporary file beside `path`, flushes it to disk and renames it over `path`.
// `beforeRename` runs once the new bytes are on disk, just before the rename (a seam for
// tests). Returns false when the file could not be written; `path` is then unchanged and
// `error`, when given, says why.
bool replaceFileAtomically(const QString &path, const QByteArray &bytes,
                           const std::function<void()> &beforeRename = {}, QString *error = nullptr);

} // namespace platform

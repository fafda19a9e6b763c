#pragma once
// A Qt path as the file system calls take it: UTF-8 on Windows, the local 8-bit
// encoding elsewhere.
#include <QFile>
#include <QString>
#include <string>

namespace platform {

inline std::string nativePath(const QString &path) {
#if defined(_WIN32)
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

inline QString fromNativePath(const std::string &path) {
#if defined(_WIN32)
    return QString::fromStdString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

} // namespace platform

#pragma once
// The crash log read back as entries: each starts with its time text and a blank, which
// are dropped; continuation lines (stack traces) join the entry before them.
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace testing_support {

inline QStringList crashLogEntries(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    static const QRegularExpression start(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})? "));
    QStringList entries;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (start.match(line).hasMatch()) {
            entries << line.mid(line.indexOf(QLatin1Char(' ')) + 1);
        } else if (!entries.isEmpty() && !line.isEmpty()) {
            entries.last() += QLatin1Char('\n') + line;
        }
    }
    return entries;
}

} // namespace testing_support

/*
 * Escapes a tooltip text as HTML only where Qt's own check would take it for rich text.
 */
#include "core/utils/plain_text.h"

#include <QTextDocument>

namespace plain_text {

QString toolTip(const QString &text) {
    if (!Qt::mightBeRichText(text)) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString toolTip(const std::string &text) { return toolTip(QString::fromStdString(text)); }

} // namespace plain_text

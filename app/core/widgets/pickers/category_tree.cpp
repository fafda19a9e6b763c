/*
 * Turns a flat list of category rows into groups by parent and walks them as a tree, and paints
 * the two icons. groupByParent reads each row through the field helpers and files a pointer to it
 * under its parent id; walk starts at key 0 and goes down by row id. The groups point into the
 * caller's vector, so that vector must outlive them and must not be changed or moved from in
 * between.
 */
#include "core/widgets/pickers/category_tree.h"

#include "core/widgets/painted_icon.h"

#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>

namespace category_tree {

std::optional<int64_t> intField(const Json &row, const char *key) {
    const Json &v = json_util::get(row, key);
    if (!v.is_number()) return std::nullopt;
    return json_util::asInt(v);
}

QString textField(const Json &row, const char *key) {
    const auto text = json_util::asText(json_util::get(row, key));
    return text ? QString::fromStdString(*text) : QString();
}

std::optional<int64_t> parentOf(const Json &row) {
    const auto parent = intField(row, "parent_id");
    if (!parent || *parent == 0) return std::nullopt;
    return parent;
}

QString prefix(int depth) {
    if (depth <= 0) return {};
    // Depth 1 gives "├ " alone, since repeated(0) is empty; depth 3 gives two bars and then "├ ".
    // The check above keeps the count from going negative.
    return QStringLiteral("│  ").repeated(depth - 1) + QStringLiteral("├ ");
}

QString removePrefix(const QString &label) {
    // Anchored at the start, so marks inside a name stay. Bars go only as part of a run that ends
    // in "├ ".
    static const QRegularExpression marks(QStringLiteral("^(?:│  )*├ "));
    QString out = label;
    return out.remove(marks);
}

Groups groupByParent(const std::vector<Json> &rows, std::optional<int64_t> excludeId) {
    Groups groups;
    for (const Json &row : rows) {
        const auto id = intField(row, "id");
        // An id of 0 would equal the top-level key and make walk enter group 0 again without end.
        // Children of the excluded row are still grouped under its id, but no row leads walk to
        // them.
        if (!id || *id == 0 || id == excludeId) continue;
        groups[parentOf(row).value_or(0)].push_back(&row);
    }
    for (auto &[parent, group] : groups) {
        std::stable_sort(group.begin(), group.end(), [](const Json *a, const Json *b) {
            const int64_t sa = intField(*a, "sort_order").value_or(0);
            const int64_t sb = intField(*b, "sort_order").value_or(0);
            if (sa != sb) return sa < sb;
            return textField(*a, "name").toLower() < textField(*b, "name").toLower();
        });
    }
    return groups;
}

namespace {

void walkGroup(const Groups &groups, int64_t parent, int depth, const Visit &visit) {
    const auto it = groups.find(parent);
    if (it == groups.end()) return;
    for (const Json *row : it->second) {
        // Dereferenced without a check: groupByParent files only rows that have an id.
        const int64_t id = *intField(*row, "id");
        if (visit(*row, id, depth)) walkGroup(groups, id, depth + 1, visit);
    }
}

} // namespace

void walk(const Groups &groups, const Visit &visit) { walkGroup(groups, 0, 0, visit); }

QIcon treeIcon(const QColor &color, bool filled, int size) {
    return painted_icon::make(size, [&](QPainter &p, qreal s, QIcon::Mode) {
        const qreal w = s * 0.085;
        p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A root box on the left, two child boxes on the right, joined by a trunk.
        const QRectF root(s * 0.10, s * 0.16, s * 0.30, s * 0.24);
        const QRectF top(s * 0.60, s * 0.16, s * 0.30, s * 0.24);
        const QRectF bottom(s * 0.60, s * 0.60, s * 0.30, s * 0.24);
        p.drawLine(QPointF(root.right(), root.center().y()), QPointF(top.left(), top.center().y()));
        // At s = 20 the root ends at x 8 and the children start at x 12, so the trunk at x 10 runs
        // midway.
        p.drawLine(QPointF(s * 0.50, root.center().y()), QPointF(s * 0.50, bottom.center().y()));
        p.drawLine(QPointF(s * 0.50, bottom.center().y()), QPointF(bottom.left(), bottom.center().y()));
        p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
        for (const QRectF &r : {root, top, bottom}) p.drawRoundedRect(r, s * 0.04, s * 0.04);
    });
}

QIcon folderIcon(const QColor &color, int size) {
    return painted_icon::make(size, [&](QPainter &p, qreal s, QIcon::Mode) {
        p.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(s * 0.10, s * 0.28);
        path.lineTo(s * 0.38, s * 0.28);
        path.lineTo(s * 0.48, s * 0.38);
        path.lineTo(s * 0.90, s * 0.38);
        path.lineTo(s * 0.90, s * 0.80);
        path.lineTo(s * 0.10, s * 0.80);
        path.closeSubpath();
        p.drawPath(path);
    });
}

} // namespace category_tree

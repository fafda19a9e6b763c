#pragma once
// The controls of a table maker list's rows, as a person finds them on the screen.
#include "core/widgets/table/table_maker_frame.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>

namespace testing_support {

// The button named "Row" + `which` in the action cell of a shown row; null when the row
// or its cell is not built.
inline QPushButton *rowActionButton(TableMakerFrame *frame, int row, const char *which) {
    if (!frame || row < 0) return nullptr;
    QAbstractItemModel *model = frame->tableModel();
    QWidget *cell = frame->table()->indexWidget(model->index(row, model->columnCount() - 1));
    return cell ? cell->findChild<QPushButton *>(QStringLiteral("Row") + QLatin1String(which)) : nullptr;
}

} // namespace testing_support

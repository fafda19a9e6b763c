#pragma once
// The question every delete of the store's lists asks before it removes a row.
#include <QCoroTask>
#include <QString>

class QWidget;

namespace catalog_dialogs {

// "Are you sure?" with `text`, "Cancel" and a red "Delete": true only for "Delete";
// every other way of closing it counts as No.
QCoro::Task<bool> confirmDelete(QWidget *context, QString text);

} // namespace catalog_dialogs

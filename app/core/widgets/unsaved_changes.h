#pragma once
// Screens that may hold typing not saved yet, and the question asked before Esc (or a
// close of their dialog) would throw it away.
#include <QCoroTask>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

class HoldsUnsavedChanges {
public:
    virtual ~HoldsUnsavedChanges() = default;
    virtual bool hasUnsavedChanges() const = 0;
};

namespace unsaved_changes {

inline const QString kTitle = QStringLiteral("Leave without saving?");
inline const QString kText = QStringLiteral("What you typed here is not saved yet. Leave and lose it?");
inline const QString kStay = QStringLiteral("Keep Editing");
inline const QString kLeave = QStringLiteral("Leave");
inline constexpr const char *kDialogName = "leaveUnsavedDialog";
inline constexpr const char *kStayName = "leaveUnsavedStay";
inline constexpr const char *kLeaveName = "leaveUnsavedLeave";

// True only for "Leave"; "Keep Editing", Esc or any other close keep the screen.
QCoro::Task<bool> confirmLeave(QWidget *context);

// The dismiss check of a dialog that shows `content`: with nothing unsaved the dialog may
// close; otherwise it stays and the question is asked, and "Leave" closes it without a
// result.
std::function<bool()> dismissGuard(QDialog *dialog, const HoldsUnsavedChanges *content);

} // namespace unsaved_changes

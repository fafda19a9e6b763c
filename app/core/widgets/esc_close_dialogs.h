#pragma once
// The app-wide Esc layer: closes the topmost popup that a click outside would not close
// (those that it would close already close on Esc), unless the popup is marked EscNoHide.
#include <QWidget>

class NavigatorRoute;
class NavigatorState;

class EscCloseDialogs : public QWidget {
    Q_OBJECT
public:
    // Wraps `child` (the application's content); never takes the focus itself.
    explicit EscCloseDialogs(QWidget *child, QWidget *parent = nullptr);
    ~EscCloseDialogs() override;

    QWidget *child() const { return child_; }

    // The topmost route when it is a popup and the navigator can pop, else null.
    static NavigatorRoute *topPopup(NavigatorState *navigator);
    static NavigatorRoute *topPopup();  // of the application navigator
    // Closes the topmost popup of the application navigator, without a result, when it
    // is neither marked nor closed by a click outside. True when it closed one.
    static bool popTopPopup();
    static bool topIsEscNoHide();
    // True while a layer is mounted: popups then offer it the Esc keys they do not take.
    static bool isMounted();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *child_;
};

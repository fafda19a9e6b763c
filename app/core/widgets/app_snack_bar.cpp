/*
 * Puts one short message at a time on a card over the bottom of a window. A call settles the
 * colour and the window, removes the card on screen, builds its successor and starts the timer
 * that takes it away again, then reports the request to the sink. The card follows its window's
 * size through an event filter. The current card and the sink are shared by the whole process
 * through function-local statics, and as they drive widgets they belong to the GUI thread.
 */
#include "core/widgets/app_snack_bar.h"

#include "core/theme/app_theme.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The floating card: a rounded, shadowed panel laid over its window's bottom edge. It
// takes neither clicks nor focus, so the screen under it goes on working.
class SnackBarCard : public QWidget {
public:
    SnackBarCard(QWidget *window, const QString &text, const QColor &colour) : QWidget(window), colour_(colour) {
        setObjectName(QStringLiteral("appSnackBar"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md + 2, AppTheme::Spacing::lg,
                                   AppTheme::Spacing::md + 2);
        label_ = new QLabel(text, this);
        label_->setObjectName(QStringLiteral("appSnackBarText"));
        label_->setWordWrap(true);
        label_->setTextFormat(Qt::PlainText);
        QFont font = AppTheme::light().font(AppTheme::TextRole::body);
        font.setPixelSize(app_snack_bar::kTextPixelSize);
        font.setWeight(QFont::DemiBold);
        label_->setFont(font);
        // The app's style sheet colours labels; the bar's text is white on any colour.
        label_->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
        layout->addWidget(label_);

        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(28);
        shadow->setOffset(0, 6);
        shadow->setColor(QColor(0, 0, 0, 90));
        setGraphicsEffect(shadow);

        // The card is a plain child outside the window's layout, so nothing else moves it when the
        // window is resized; the filter calls place() again for that.
        window->installEventFilter(this);
        place();
    }

    QColor colour() const { return colour_; }
    QString text() const { return label_->text(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawRoundedRect(QRectF(rect()), app_snack_bar::kRadius, app_snack_bar::kRadius);
    }

private:
    void place() {
        QWidget *window = parentWidget();
        // With a margin of 20 a window 800 wide gives a card 760 wide; one narrower than 40 gives
        // 0 instead of a negative width.
        const int width = std::max(0, window->width() - 2 * app_snack_bar::kSideMargin);
        // The wrapped label makes the height depend on the width, so the width must be settled
        // first. The bottom edge stays fixed and longer text grows the card upwards.
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
        setGeometry(app_snack_bar::kSideMargin, window->height() - app_snack_bar::kBottomMargin - height, width, height);
    }

    QColor colour_;
    QLabel *label_ = nullptr;
};

// A QPointer, because the window owns the card as its parent and may delete it first; the pointer
// then reads null.
QPointer<SnackBarCard> &currentCard() {
    static QPointer<SnackBarCard> card;
    return card;
}

app_snack_bar::Sink &sink() {
    static app_snack_bar::Sink s;
    return s;
}

// The window a context-free bar goes on: the active window, else the first shown main
// window of the application.
QWidget *mainWindow() {
    if (QWidget *active = QApplication::activeWindow()) return active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window) return w;
    return nullptr;
}

} // namespace

namespace app_snack_bar {

void setSink(Sink s) { sink() = std::move(s); }

QWidget *current() { return currentCard().data(); }

QColor defaultColour(const std::string &text) {
    const bool saved = QString::fromStdString(text).contains(QStringLiteral("saved"), Qt::CaseInsensitive);
    return QColor::fromRgba(saved ? kSuccess : kInfo);
}

void dismiss() {
    // The hide takes effect at once, while the deletion waits for the event loop, so this may run
    // from one of the card's own callbacks.
    if (SnackBarCard *old = currentCard().data()) {
        old->hide();
        old->deleteLater();
    }
    currentCard() = nullptr;
}

} // namespace app_snack_bar

void showAppSnackBar(QWidget *context, const std::string &text, std::optional<QColor> colour,
                     std::chrono::milliseconds duration) {
    // An invalid colour counts as none given.
    const QColor shade = colour && colour->isValid() ? *colour : app_snack_bar::defaultColour(text);
    QWidget *window = context ? context->window() : mainWindow();
    app_snack_bar::dismiss();
    if (window) {
        auto *card = new SnackBarCard(window, QString::fromStdString(text), shade);
        currentCard() = card;
        card->show();
        card->raise();
        QPointer<SnackBarCard> guard = card;
        // The card is the timer's context, so a deleted card's timer never fires. A replaced card
        // can still await deletion, hence the comparison: its timer must not remove the successor.
        QTimer::singleShot(duration, card, [guard] {
            if (guard && currentCard() == guard) app_snack_bar::dismiss();
        });
    }
    // Reported even when no window was found and no card was made; `window` is null then.
    if (sink()) sink()(app_snack_bar::Shown{text, shade, duration, window});
}

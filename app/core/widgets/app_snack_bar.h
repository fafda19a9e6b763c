#pragma once
// The application's one floating message bar: a card over the bottom of the caller's
// window (else the main window). A new bar replaces the one shown at once; a bar
// leaves after its duration, unless another has replaced it meanwhile.
#include <QColor>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace app_snack_bar {

// The bar colours the application uses, as 32-bit ARGB.
inline constexpr QRgb kInfo = 0xFF1B4F72;     // dark blue
inline constexpr QRgb kSuccess = 0xFF2E7D32;  // green
inline constexpr QRgb kWarning = 0xFFEF6C00;  // orange
inline constexpr QRgb kError = 0xFFD32F2F;    // red

inline constexpr std::chrono::milliseconds kDefaultDuration{4000};
// Distances of the card from the window's edges, and its corner radius.
inline constexpr int kSideMargin = 20;
inline constexpr int kBottomMargin = 24;
inline constexpr int kRadius = 10;
inline constexpr int kTextPixelSize = 14;

// One bar as it was asked for.
struct Shown {
    std::string text;
    QColor colour;
    std::chrono::milliseconds duration;
    QPointer<QWidget> window;  // the window the card went on; null when there was none
};
using Sink = std::function<void(const Shown &)>;

// Every bar shown is also handed to the sink (tests record them); an empty one removes it.
void setSink(Sink sink);

// The card on screen now, or null.
QWidget *current();

// A bar without a colour of its own: green when its text holds "saved" in any letter
// case, else dark blue.
QColor defaultColour(const std::string &text);

// Removes the current card at once.
void dismiss();

} // namespace app_snack_bar

// Shows `text` in the app-wide bar over the context's window at once.
void showAppSnackBar(QWidget *context, const std::string &text, std::optional<QColor> colour = std::nullopt,
                     std::chrono::milliseconds duration = app_snack_bar::kDefaultDuration);

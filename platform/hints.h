// Hints: when the pointer has rested 800 ms on a control, or on a window where no control
// lies, a small pop-up shows the hint of the innermost control or window under it that has
// one, in the 8-point standard UI font on pale yellow (255, 255, 128).
#pragma once

#include <QString>

class QApplication;
class QWidget;

namespace platform {

inline constexpr int kHintDelayMs = 800;

// Sets up the hint pop-up for the whole application: its delay, font and colours.
void InstallHints(QApplication& app);

// Gives the widget its hint, always shown as plain text.
void SetHint(QWidget* widget, const QString& hint);

}  // namespace platform

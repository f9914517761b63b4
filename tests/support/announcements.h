// What a screen reader was last told in a window: the window's notification object (made by
// platform::Announce, named "phonodex_notification") carries the message as its accessible
// name, which a screen reader reads as the object appears.
#pragma once

#include <QString>
#include <QWidget>

namespace testing_support {

// The message last announced in the top-level window of `widget`, empty when none was.
inline QString LastAnnouncement(QWidget* widget) {
    const auto* notification =
        widget->window()->findChild<QWidget*>(QStringLiteral("phonodex_notification"));
    return notification ? notification->accessibleName() : QString();
}

}  // namespace testing_support

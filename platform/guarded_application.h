// The application object: a QApplication that catches every error an event handler lets
// through and shows it in the error box, so no error ever escapes into the event loop.
#pragma once

#include <QApplication>

namespace platform {

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform

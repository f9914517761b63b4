// The working folder of a widget or frame test: a fresh temporary folder made the current
// directory for as long as the fixture lives (the program reads and writes liste_cd.txt in
// the current directory), and the directory before it made current again at its end, when
// the folder and everything in it is removed.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class WorkingFolder {
public:
    WorkingFolder()
        : previous_(QDir::currentPath()),
          entered_(dir_.isValid() && QDir::setCurrent(dir_.path())) {}
    ~WorkingFolder() { QDir::setCurrent(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    // True when the folder was made and is the current directory.
    bool Entered() const { return entered_; }
    QString Path() const { return dir_.path(); }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
    bool entered_;
};

}  // namespace testing_support

// What the tests of the application frame share: the run of the whole frame in a temporary
// current directory, byte-exact files, an album added through the main window as the user
// does, and the conditions a test puts the process under (an immutable file, a lowered
// resource limit).
#pragma once

#include <sys/resource.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QtTest>
#include <cstdlib>
#include <utility>

#include "ui/Unit1.h"

namespace frame_test {

inline const QByteArray kLineB = "BEATLES             ;ABBEY ROAD                    ;1969;1";
inline const QByteArray kLineA = "ABBA                ;GOLD                          ;1992;3";

// Every entry of the current directory, removed: each test starts from an empty one.
inline void ClearCurrentDirectory() {
    for (const QFileInfo& entry :
         QDir(".").entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.filePath()).removeRecursively();
        } else {
            QFile::remove(entry.filePath());
        }
    }
}

// The bytes of the file, or "<missing>".
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes exactly `bytes` to a new or emptied file.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Makes a file immutable (so that even root cannot write it) for as long as it lives.
class Immutable {
public:
    explicit Immutable(const QString& path) : path_(path) {
        ok_ = std::system(qPrintable("chattr +i '" + path + "' 2>/dev/null")) == 0;
    }
    ~Immutable() {
        if (ok_) {
            std::system(qPrintable("chattr -i '" + path_ + "'"));
        }
    }
    bool ok() const { return ok_; }

private:
    QString path_;
    bool ok_;
};

// Lowers a soft resource limit of this process for as long as it lives.
class SoftLimit {
public:
    SoftLimit(int resource, rlim_t limit) : resource_(resource) {
        ::getrlimit(resource_, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        ok_ = ::setrlimit(resource_, &lowered) == 0;
    }
    ~SoftLimit() { ::setrlimit(resource_, &saved_); }
    bool ok() const { return ok_; }

private:
    int resource_;
    rlimit saved_{};
    bool ok_ = false;
};

// The bytes of this process's address space, from /proc.
inline rlim_t AddressSpaceInUse() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:")) {
            return line.mid(7).trimmed().split(' ').first().toULongLong() * 1024;
        }
    }
    return 0;
}

// The names in the current directory, sorted.
inline QStringList Entries() {
    return QDir(".").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// The line that AddAlbum("nouveau", "premier", "2001") adds.
inline const QByteArray kAdded = "NOUVEAU             ;PREMIER                       ;2001;0";

// Adds an album without a medium through the main window's fields and "Ajouter", as the
// user does.
inline void AddAlbum(const QString& artist, const QString& album, const QString& year) {
    auto* combo1 = Form1->findChild<QComboBox*>("ComboBox1");
    auto* combo3 = Form1->findChild<QComboBox*>("ComboBox3");
    auto* edit2 = Form1->findChild<QLineEdit*>("Edit2");
    for (auto [field, text] : {std::pair<QLineEdit*, QString>{combo1->lineEdit(), artist},
                               {combo3->lineEdit(), album},
                               {edit2, year}}) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    Form1->findChild<QComboBox*>("ComboBox2")->setCurrentIndex(-1);
    Form1->findChild<QPushButton*>("Button1")->click();
}

}  // namespace frame_test

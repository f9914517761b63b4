// The main window started on a small catalogue file in a temporary current directory (its
// own session over it, without the frame's save at process exit), with
// every message box answered by a script, and functions that act on its controls as a user
// would: focus, select all, type; click; press Enter.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/guard.h"
#include "platform/text_bridge.h"
#include "storage/catalogue_session.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/working_folder.h"
#include "ui/Unit1.h"

namespace main_window_test {

using Box = testing_support::ScriptedDialogs::Box;

// An entry line as the file holds it: artist cut or padded to 20, album to 30.
inline std::string Entry(std::string artist, std::string album, const std::string& year,
                         char code) {
    artist.resize(20, ' ');
    album.resize(30, ' ');
    return artist + ";" + album + ";" + year + ";" + code;
}

// The bytes of a catalogue file: each line followed by CR LF.
inline std::string FileOf(std::initializer_list<std::string> lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// The usual catalogue: four artists; ABBA's first album in sorted order is ARRIVAL.
inline const std::string kArrival = Entry("ABBA", "ARRIVAL", "1976", '2');
inline const std::string kGold = Entry("ABBA", "GOLD", "1992", '1');
inline const std::string kVoulezVous = Entry("ABBA", "VOULEZ-VOUS", "1979", '3');
inline const std::string kAbbeyRoad = Entry("BEATLES", "ABBEY ROAD", "1969", '4');
inline const std::string kLondonCalling = Entry("CLASH", "LONDON CALLING", "1979", '0');
inline const std::string kConcerts = Entry("ORCHESTRE PHILHARMON", "CONCERTS 1990", "1990", '2');
inline std::string UsualFile() {
    return FileOf({kLondonCalling, kGold, kConcerts, kArrival, kAbbeyRoad, kVoulezVous});
}
// The usual catalogue list in its sorted order, as the file would hold it.
inline std::string UsualCatalogue() {
    return FileOf({kArrival, kGold, kVoulezVous, kAbbeyRoad, kLondonCalling, kConcerts});
}

class MainWindow {
public:
    // Writes `file` as liste_cd.txt (none when `with_file` is false), creates the window,
    // runs its creation hook guarded, as the application does, and shows it active.
    explicit MainWindow(const std::string& file = UsualFile(), bool with_file = true) {
        if (with_file) {
            QFile out(QStringLiteral("liste_cd.txt"));
            out.open(QIODevice::WriteOnly);
            out.write(file.data(), static_cast<qint64>(file.size()));
        }
        form_ = std::make_unique<TForm1>();
        form_->UseSession(std::make_unique<storage::CatalogueSession>());
        platform::Guarded([this] { form_->FormCreate(); });
        form_->show();
        QApplication::setActiveWindow(form_.get());
        if (!QTest::qWaitForWindowActive(form_.get())) {
            qWarning("the main window did not become active");
        }
    }
    ~MainWindow() { form_.reset(); }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    TForm1& form() { return *form_; }
    testing_support::ScriptedDialogs& dialogs() { return dialogs_; }

    template <typename T>
    T* Find(const char* name) {
        T* found = form_->findChild<T*>(QString::fromLatin1(name));
        if (!found) {
            qFatal("no control %s", name);
        }
        return found;
    }
    QComboBox* Artist() { return Find<QComboBox>("ComboBox1"); }
    QComboBox* Album() { return Find<QComboBox>("ComboBox3"); }
    QComboBox* Media() { return Find<QComboBox>("ComboBox2"); }
    QLineEdit* Year() { return Find<QLineEdit>("Edit2"); }
    QString CountLabel() { return Find<QLabel>("Label5")->text(); }

    // The items of a combo's list, in their order.
    static QStringList Items(QComboBox* combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i);
        }
        return items;
    }

    // Focuses the field, selects all its text and types `text` over it (an empty text
    // deletes the selection).
    void Type(QWidget* field, const QString& text) {
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(field, c.toLatin1());
            } else {
                // A letter that no key of the test's keyboard carries: its text alone.
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            }
        }
    }

    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

    // The catalogue list as the file would hold it.
    std::string Catalogue() {
        std::string bytes;
        for (const std::string_view line : form_->Catalogue().Lines()) {
            bytes.append(line).append("\r\n");
        }
        return bytes;
    }

    // The bytes of liste_cd.txt.
    static std::string FileBytes() {
        QFile in(QStringLiteral("liste_cd.txt"));
        if (!in.open(QIODevice::ReadOnly)) {
            return "<none>";
        }
        return in.readAll().toStdString();
    }

private:
    testing_support::ScriptedDialogs dialogs_;
    testing_support::WorkingFolder folder_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace main_window_test

// The application frame, run whole on the offscreen platform in a temporary directory:
// what a start shows, what an exit leaves in liste_cd.txt, and errors that reach the error
// box while the program goes on.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "Unit1.h"
#include "application.h"
#include "errors.h"
#include "guard.h"
#include "guarded_application.h"
#include "scripted_dialogs.h"

using testing_support::ScriptedDialogs;
using Box = ScriptedDialogs::Box;

namespace {

const QByteArray kLineB = "BEATLES             ;ABBEY ROAD                    ;1969;1";
const QByteArray kLineA = "ABBA                ;GOLD                          ;1992;3";

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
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

// An object whose event handler raises, as a faulty handler would.
class RaisingObject : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            throw catalogue::ListIndexError();
        }
        return QObject::event(e);
    }
};

// Closes the main window once the event loop runs, as the user would.
void CloseMainWindowSoon() {
    QTimer::singleShot(0, [] { Form1->close(); });
}

}  // namespace

class FrameTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        previous_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_.path()));
        QFile::remove("liste_cd.txt");
    }
    void cleanup() { QDir::setCurrent(previous_); }

    void startWithoutFileShowsOneErrorBoxThenLeavesAnEmptyFile() {
        ScriptedDialogs dialogs;
        bool shown_after_box = false;
        QTimer::singleShot(0, [&] { shown_after_box = Form1->isVisible(); });
        CloseMainWindowSoon();
        QCOMPARE(app::Run(*qApp), 0);
        QCOMPARE(dialogs.shown().size(), size_t{1});
        QCOMPARE(dialogs.shown()[0].box, Box::ErrorBox);
        QCOMPARE(dialogs.shown()[0].text, QString::fromUtf8("Fichier non trouvé."));
        QVERIFY(shown_after_box);
        QCOMPARE(ReadFile("liste_cd.txt"), QByteArray());
    }

    void startWithEmptyFileShowsNoBox() {
        WriteFile("liste_cd.txt", "");
        ScriptedDialogs dialogs;
        CloseMainWindowSoon();
        QCOMPARE(app::Run(*qApp), 0);
        QVERIFY(dialogs.shown().empty());
        QCOMPARE(ReadFile("liste_cd.txt"), QByteArray());
    }

    void exitRewritesTheFileSorted() {
        WriteFile("liste_cd.txt", kLineB + "\r\n" + kLineA + "\n" + kLineB + "\r\n");
        ScriptedDialogs dialogs;
        CloseMainWindowSoon();
        QCOMPARE(app::Run(*qApp), 0);
        QVERIFY(dialogs.shown().empty());
        QCOMPARE(ReadFile("liste_cd.txt"), kLineA + "\r\n" + kLineB + "\r\n");
    }

    void readOnlyFileAtExitIsReportedAfterTheWindowIsGoneAndKept() {
        const QByteArray before = kLineB + "\n" + kLineA;
        WriteFile("liste_cd.txt", before);
        Immutable lock(dir_.filePath("liste_cd.txt"));
        if (!lock.ok()) {
            QSKIP("chattr +i is not supported on this filesystem");
        }
        ScriptedDialogs dialogs;
        CloseMainWindowSoon();
        QCOMPARE(app::Run(*qApp), 0);
        QCOMPARE(dialogs.Texts(), QStringList{QString::fromUtf8("Accès au fichier refusé.")});
        QCOMPARE(ReadFile("liste_cd.txt"), before);
    }

    void errorsRaisedInHandlersReachTheErrorBoxAndTheLoopGoesOn() {
        WriteFile("liste_cd.txt", kLineA + "\r\n");
        ScriptedDialogs dialogs;
        RaisingObject raising;
        QTimer::singleShot(0, platform::GuardedSlot([] { throw catalogue::ConversionError("x"); }));
        QTimer::singleShot(0, [&] { QCoreApplication::postEvent(&raising, new QEvent(QEvent::User)); });
        QTimer::singleShot(50, [] { Form1->close(); });
        QCOMPARE(app::Run(*qApp), 0);
        QCOMPARE(dialogs.Texts(),
                 (QStringList{QString::fromUtf8("'x' n'est pas une valeur entière correcte."),
                              "Index liste hors bornes."}));
        QCOMPARE(ReadFile("liste_cd.txt"), kLineA + "\r\n");
    }

    void systemSignalsSaveAndExit_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void systemSignalsSaveAndExit() {
        QFETCH(int, signal);
        WriteFile("liste_cd.txt", kLineB + "\r" + kLineA);
        ScriptedDialogs dialogs;
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        QCOMPARE(app::Run(*qApp), 0);
        QVERIFY(dialogs.shown().empty());
        QCOMPARE(ReadFile("liste_cd.txt"), kLineA + "\r\n" + kLineB + "\r\n");
    }

    void qtsOwnTextsAreFrench() {
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts << action->text();
        }
        QVERIFY2(texts.join("|").contains("Cop&ier"), qPrintable(texts.join("|")));
    }

private:
    QTemporaryDir dir_;
    QString previous_;
};

int main(int argc, char** argv) {
    platform::GuardedApplication application(argc, argv);
    app::SetUpApplication(application);
    FrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frame_test.moc"

#include "app/application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include "app/system_signals.h"
#include "catalogue/catalogue_file.h"
#include "catalogue/directory_lock.h"
#include "platform/accessibility.h"
#include "platform/guard.h"
#include "platform/hints.h"
#include "platform/icon_name.h"
#include "platform/keyboard.h"
#include "platform/message_boxes.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

namespace app {

namespace {

// In Windows-1252: \xE9 is é, \xE0 is à, \xEA is ê; "\r" starts a new line.
constexpr const char* kAlreadyOpen =
    "Phonodex est d\xE9j\xE0 ouvert sur le catalogue de ce dossier.\r"
    "Fermez l'autre fen\xEAtre Phonodex avant d'en ouvrir une autre ...";

void LoadFrenchTranslations(QApplication& app) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_fr", "qt_fr"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), dir)) {
            app.installTranslator(translator);
        } else {
            delete translator;
        }
    }
}

template <typename Form>
void Destroy(Form*& form, bool run_hook = false) {
    if (!form) {
        return;
    }
    form->hide();
    if constexpr (requires { form->FormDestroy(); }) {
        if (run_hook) {
            platform::Guarded([&] { form->FormDestroy(); });
        }
    }
    delete form;
    form = nullptr;
}

}  // namespace

void SetUpApplication(QApplication& app) {
    // The title is the application name; a display name would be appended to every
    // window's caption.
    QApplication::setApplicationName(kApplicationTitle);
    QApplication::setDesktopFileName("phonodex");
    app.setQuitOnLastWindowClosed(false);
    LoadFrenchTranslations(app);
    platform::InstallHints(app);
    platform::InstallAccessibility();
    platform::InstallKeyboard(app);
    const QIcon icon(QStringLiteral(":/phonodex.ico"));
    if (!icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
}

void CreateWindows() {
    Form1 = new TForm1;
    // The minimized program is captioned with the application title.
    platform::SetIconName(Form1, QString::fromLatin1(kApplicationTitle));
    platform::Guarded([] { Form1->FormCreate(); });
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form4 = new TForm4;
}

void DestroyWindows() {
    for (QWidget* popup = QApplication::activePopupWidget(); popup;
         popup = QApplication::activePopupWidget()) {
        popup->hide();
    }
    Destroy(Form4);
    Destroy(Form3);
    Destroy(Form2);
    Destroy(Form1, true);
}

int Run(QApplication& app) {
    try {
        SystemSignals system_signals;
        QObject::connect(&system_signals, &SystemSignals::quitRequested, &app,
                         [] { QCoreApplication::exit(0); });
        // At logout the session manager may ask; the catalogue is saved by the shutdown.
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager&) {});
        // Held until the process ends; a copy that cannot lock the directory at all (a file
        // system without locks) runs unguarded, as before.
        const catalogue::DirectoryLock lock(catalogue::kCatalogueFileName);
        if (lock.state() == catalogue::DirectoryLock::State::kBusy) {
            // Another copy has this catalogue open: this one leaves the file alone.
            platform::ShowWarning(kAlreadyOpen);
            return 0;
        }
        CreateWindows();
        if (!system_signals.QuitRequested()) {
            Form1->show();
            app.exec();
        }
        DestroyWindows();
        return 0;
    } catch (...) {
        platform::ReportUncaughtError(std::current_exception());
        return 1;
    }
}

}  // namespace app

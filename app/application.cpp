#include "app/application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>
#include <QtGlobal>
#include <cstdlib>
#include <functional>

#include "app/second_start.h"
#include "app/system_signals.h"
#include "app/toolkit_exit.h"
#include "catalogue/errors.h"
#include "catalogue/windows1252.h"
#include "platform/accessibility.h"
#include "platform/appearance.h"
#include "platform/come_forward.h"
#include "platform/guard.h"
#include "platform/guarded_application.h"
#include "platform/hints.h"
#include "platform/icon_name.h"
#include "platform/keyboard.h"
#include "platform/message_boxes.h"
#include "storage/storage.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

namespace app {

namespace {

using namespace catalogue::literals;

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

// The session that Form1 loads and saves through, over which the save at exit is armed.
storage::CatalogueSession* g_form1_session = nullptr;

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

// Tells on the standard error what the save at process exit did; the display may be gone,
// so nothing is shown.
void ReportOnStandardError(const std::string& message) {
    storage::TellOnStandardError({message});
}

// True when there is a display to show windows on, or a platform was chosen explicitly.
bool HasGraphicalSession() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

QtMessageHandler g_handler_before_display = nullptr;

// Handles Qt's messages while the application object is made, when Qt opens the display
// through a platform plugin ("wayland;xcb" when WAYLAND_DISPLAY and DISPLAY are set, Wayland
// first). When no plugin can open one, Qt says so in a fatal message and aborts; on a Wayland
// session without Qt's Wayland plugin and without X, that is all that can happen. This ends
// the program instead with exit code 2 and a French line (which names the missing package
// when there is a Wayland session), as when there is no graphical session at all: nothing
// was written yet (the load may have begun reading). Every message is handed on first, so
// Qt's own explanation stays on the standard error. Never returns from a fatal message.
void EndWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_handler_before_display) {
        g_handler_before_display(type, context, message);
    }
    if (type == QtFatalMsg) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        storage::TellOnStandardError(
            {"Phonodex : aucun module d'affichage de Qt n'a pu ouvrir la session graphique."_cp1252,
             wayland && *wayland ? " Sur une session Wayland, installez le paquet qt6-wayland."
                                 : ""});
        std::_Exit(2);
    }
}

}  // namespace

void SetUpApplication(QApplication& app) {
    // The title is the application name; a display name would be appended to every
    // window's caption.
    QApplication::setApplicationName(kApplicationTitle);
    QApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
    app.setQuitOnLastWindowClosed(false);
    LoadFrenchTranslations(app);
    // Before the hints take their font and before any window is made.
    platform::FollowDesktopAppearance(app);
    platform::InstallHints(app);
    platform::InstallAccessibility();
    platform::InstallKeyboard(app);
    const QIcon icon(QStringLiteral(":/phonodex.ico"));
    if (!icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
}

namespace {

// Creates the windows once Form1 has been given what it loads through (`session`); the save
// at process exit is armed over it and Form1's list as soon as the window binds them.
void CreateWindowsAfter(storage::CatalogueSession& session,
                        const std::function<void()>& give_form1) {
    Form1 = new TForm1;
    g_form1_session = &session;
    QObject::connect(Form1, &TForm1::sessionBound, Form1,
                     [](storage::CatalogueSession& bound, const catalogue::CatalogueList& list) {
                         storage::ArmSaveAtProcessExit(bound, list, ReportOnStandardError);
                     });
    give_form1();
    // The minimized program is captioned with the application title.
    platform::SetIconName(Form1, QString::fromLatin1(kApplicationTitle));
    platform::Guarded([] { Form1->FormCreate(); });
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form4 = new TForm4;
}

}  // namespace

void CreateWindows(std::unique_ptr<storage::CatalogueSession> session) {
    if (!session) {
        session = std::make_unique<storage::CatalogueSession>();
    }
    storage::CatalogueSession& given = *session;
    CreateWindowsAfter(given, [&session] { Form1->UseSession(std::move(session)); });
}

void CreateWindows(std::unique_ptr<storage::CataloguePreload> preload) {
    storage::CatalogueSession& given = preload->Session();
    CreateWindowsAfter(given, [&preload] { Form1->UsePreload(std::move(preload)); });
}

void DestroyWindows() {
    for (QWidget* popup = QApplication::activePopupWidget(); popup;
         popup = QApplication::activePopupWidget()) {
        popup->hide();
    }
    Destroy(Form4);
    Destroy(Form3);
    Destroy(Form2);
    // The normal shutdown saves by itself, and the session goes with Form1.
    if (g_form1_session != nullptr) {
        storage::DisarmSaveAtProcessExit(*g_form1_session);
        g_form1_session = nullptr;
    }
    Destroy(Form1, true);
}

int Run(QApplication& app, std::unique_ptr<storage::CataloguePreload> preload) {
    try {
        SystemSignals system_signals;
        QObject::connect(&system_signals, &SystemSignals::quitRequested, &app,
                         [] { QCoreApplication::exit(0); });
        // At logout the session manager may ask; the catalogue is saved by the shutdown.
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager&) {});
        // The session holds the lock until the main window goes; a copy that cannot lock the
        // directory at all (one it cannot look at) runs unguarded, as before.
        auto load = preload ? std::move(preload) : storage::CataloguePreload::Start();
        storage::CatalogueSession* const session = &load->Session();
        // A liste_cd.txt that another user placed as a link in a shared directory is
        // neither followed nor replaced: the box says so and the program ends, as a second
        // copy does, before anything is read.
        try {
            session->CheckLocation();
        } catch (const catalogue::ForeignLinkError&) {
            platform::ReportError(std::current_exception());
            return 0;
        }
        if (session->Lock() == storage::CatalogueSession::LockState::kBusy) {
            // Another copy has this catalogue open: this one leaves the file alone, and
            // brings that copy's window forward, or says who holds the catalogue.
            if (!AskRunningCopyToComeForward(session->DirectoryLockTaken())) {
                platform::ShowWarning(BusyMessage(session->DirectoryLockTaken()));
            }
            return 0;
        }
        // A later start asks for the window in front: a box or modal window, else the main
        // window once it is shown.
        auto forward_requests = std::make_unique<ForwardRequests>(
            session->DirectoryLockTaken().ListeningSocket(), []() -> QWidget* {
                QWidget* modal = QApplication::activeModalWidget();
                return modal ? modal : Form1;
            });
        CreateWindows(std::move(load));
        if (!system_signals.QuitRequested()) {
            Form1->show();
            app.exec();
        }
        forward_requests.reset();  // before the session closes the lock's socket
        DestroyWindows();
        return 0;
    } catch (...) {
        platform::ReportUncaughtError(std::current_exception());
        return 1;
    }
}

int Main(int argc, char** argv) {
    // Before Qt starts a thread of its own: they all inherit the blocked signals.
    TakeQuitSignals();
    IgnoreWriteSignals();
    SaveBeforeQtEndsTheProgram();
    if (!HasGraphicalSession()) {
        storage::TellOnStandardError(
            {"Phonodex : aucune session graphique (ni DISPLAY ni WAYLAND_DISPLAY). "
             "Lancez Phonodex depuis un bureau."_cp1252});
        return 2;
    }
    platform::KeepActivationToken();  // before Qt opens the display and takes it
    platform::KeepGtkAccessibilityBridgeOut();
    // The catalogue is read while Qt sets itself up; the main window waits for it.
    // A load that cannot begin here (no thread to be had) begins in Run, which reports.
    std::unique_ptr<storage::CataloguePreload> preload;
    try {
        preload = storage::CataloguePreload::Start();
    } catch (...) {
    }
    g_handler_before_display = qInstallMessageHandler(EndWithoutDisplay);
    platform::GuardedApplication application(argc, argv);
    qInstallMessageHandler(g_handler_before_display);
    SaveBeforeGdkEndsTheProgram();  // after the platform theme has started GDK
    SetUpApplication(application);
    return Run(application, std::move(preload));
}

}  // namespace app

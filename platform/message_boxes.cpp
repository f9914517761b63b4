/*
 * Turns Windows-1252 message bytes into modal boxes and hands back how the user ended them. The
 * free functions call CheckModalWait first, then convert the text with BoxText and pass it to the
 * service that Dialogs() picks. The Qt service builds a new MessageDialog for each call and runs
 * it through RunBox, so control returns only once the box has ended.
 */
#include "platform/message_boxes.h"

#include <QApplication>
#include <QWidget>

#include "platform/guard.h"
#include "platform/message_dialog.h"
#include "platform/text_bridge.h"

namespace platform {

namespace {

DialogService* g_service = nullptr;

QtDialogService& RealService() {
    static QtDialogService service;
    return service;
}

// Runs a box; the box gives the focus back to where it was (ExecModal).
Answer RunBox(MessageDialog& box) {
    // A widget still holding the mouse grab would receive the clicks meant for the box.
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    return box.Run();
}

}  // namespace

DialogService& Dialogs() {
    return g_service ? *g_service : RealService();
}

void SetDialogService(DialogService* service) {
    g_service = service;
}

QString BoxText(std::string_view text) {
    QString shown = ToQt(text);
    // Each CR is replaced singly, so "a\r\nb" becomes two line breaks and shows a blank line.
    shown.replace(QChar('\r'), QChar('\n'));
    return shown;
}

void ShowWarning(std::string_view text) {
    CheckModalWait();  // also where a test answers the boxes
    Dialogs().ShowMessage(MessageKind::Warning, BoxText(text));
}

void ShowError(std::string_view text) {
    CheckModalWait();  // also where a test answers the boxes
    Dialogs().ShowMessage(MessageKind::Error, BoxText(text));
}

bool Confirm(std::string_view text) {
    CheckModalWait();  // also where a test answers the boxes
    return Dialogs().ShowMessage(MessageKind::Confirmation, BoxText(text)) != Answer::No;
}

Answer QtDialogService::ShowMessage(MessageKind kind, const QString& text) {
    switch (kind) {
        case MessageKind::Warning: {
            MessageDialog box("Avertissement", QStyle::SP_MessageBoxWarning, text,
                              {{"&OK", Answer::Ok}}, 0, 0);
            return RunBox(box);
        }
        case MessageKind::Error: {
            MessageDialog box("Erreur", QStyle::SP_MessageBoxCritical, text, {{"&OK", Answer::Ok}},
                              0, 0);
            return RunBox(box);
        }
        case MessageKind::Confirmation: {
            // Index 0 puts Enter on Oui at opening; index 1 makes Escape click Non, so Confirm
            // returns false.
            MessageDialog box("Confirmation", QStyle::SP_MessageBoxQuestion, text,
                              {{"&Oui", Answer::Yes}, {"&Non", Answer::No}}, 0, 1);
            return RunBox(box);
        }
    }
    return Answer::Closed;
}

void QtDialogService::ShowErrorBox(const QString& text) {
    const QString caption = QApplication::applicationName().left(63);
    MessageDialog box(caption, QStyle::SP_MessageBoxCritical, text, {{"OK", Answer::Ok}}, 0, 0);
    RunBox(box);
}

void QtDialogService::ShowApplicationError(const QString& text) {
    MessageDialog box("Erreur de l'application", QStyle::SP_MessageBoxCritical, text,
                      {{"OK", Answer::Ok}}, 0, 0);
    // Set before Run shows the box: Qt hides a visible widget whose flags change, and a new
    // modality needs a fresh show.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);
    RunBox(box);
}

}  // namespace platform

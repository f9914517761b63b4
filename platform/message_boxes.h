// The program's message boxes: warning, error and confirmation, the error box that shows a
// raised error, and the box of an error that nothing caught. Every window shows them
// through Dialogs(), one seam that tests replace to answer the boxes without a person.
// Texts are Windows-1252 bytes; a carriage return starts a new line. All texts are shown
// as plain text, never as markup.
#pragma once

#include <QString>
#include <string_view>

namespace platform {

enum class MessageKind { Warning, Error, Confirmation };

// How a box was ended: its OK button, its Yes or No button, or closed from its window
// menu. A box that the program's quit ends before the user has answered it gives No.
enum class Answer { Ok, Yes, No, Closed };

class DialogService {
public:
    virtual ~DialogService() = default;
    // Shows a modal message box of the kind and returns how it was ended.
    virtual Answer ShowMessage(MessageKind kind, const QString& text) = 0;
    // Shows the error box with `text` (the error's message and its full stop), the
    // application title as caption, a stop icon and one OK button.
    virtual void ShowErrorBox(const QString& text) = 0;
    // Shows the system-modal box captioned "Erreur de l'application" with `text`.
    virtual void ShowApplicationError(const QString& text) = 0;
};

// The service in use: the real boxes, unless a test has put its own in place.
DialogService& Dialogs();

// Puts `service` in place of the real boxes (nullptr puts the real ones back). The caller
// keeps ownership.
void SetDialogService(DialogService* service);

// Each of the three raises platform::CommandRuleError when the calling command has changed
// the catalogue list and is not telling what it did (guard.h).
// A warning box with "&OK".
void ShowWarning(std::string_view text);
// An error box (caption "Erreur") with "&OK".
void ShowError(std::string_view text);
// A confirmation with "&Oui" and "&Non"; false only when the answer is No.
bool Confirm(std::string_view text);

// The text of a box as shown: Windows-1252 bytes to characters, carriage returns to line
// breaks.
QString BoxText(std::string_view text);

// The real boxes, built on Qt widgets.
class QtDialogService : public DialogService {
public:
    Answer ShowMessage(MessageKind kind, const QString& text) override;
    void ShowErrorBox(const QString& text) override;
    void ShowApplicationError(const QString& text) override;
};

}  // namespace platform

// A stand-in for the program's message boxes in tests: it records every box that the
// program shows and answers it from a queue, so no person has to. While it exists it is
// the service behind platform::Dialogs().
#pragma once

#include <QString>
#include <deque>
#include <vector>

#include "platform/message_boxes.h"
#include "tests/support/private_state_folder.h"

namespace testing_support {

class ScriptedDialogs : public platform::DialogService {
public:
    enum class Box { Warning, Error, Confirmation, ErrorBox, ApplicationError };
    struct Shown {
        Box box;
        QString text;  // as shown: carriage returns already turned into line breaks
    };

    ScriptedDialogs() { platform::SetDialogService(this); }
    ~ScriptedDialogs() override { platform::SetDialogService(nullptr); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // The answers of the next confirmations, in order; without one a confirmation is
    // answered Yes.
    void Answer(platform::Answer answer) { answers_.push_back(answer); }

    const std::vector<Shown>& shown() const { return shown_; }
    void Clear() { shown_.clear(); }
    // The texts shown so far, one per box.
    QStringList Texts() const {
        QStringList texts;
        for (const Shown& s : shown_) {
            texts << s.text;
        }
        return texts;
    }

    platform::Answer ShowMessage(platform::MessageKind kind, const QString& text) override {
        switch (kind) {
            case platform::MessageKind::Warning:
                shown_.push_back({Box::Warning, text});
                return platform::Answer::Ok;
            case platform::MessageKind::Error:
                shown_.push_back({Box::Error, text});
                return platform::Answer::Ok;
            case platform::MessageKind::Confirmation:
                shown_.push_back({Box::Confirmation, text});
                break;
        }
        if (answers_.empty()) {
            return platform::Answer::Yes;
        }
        const platform::Answer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void ShowErrorBox(const QString& text) override { shown_.push_back({Box::ErrorBox, text}); }
    void ShowApplicationError(const QString& text) override {
        shown_.push_back({Box::ApplicationError, text});
    }

private:
    std::vector<Shown> shown_;
    std::deque<platform::Answer> answers_;
};

}  // namespace testing_support

// The layer over Qt: the Windows-1252 bridge, the real message boxes as a user and a screen
// reader meet them, guarded handlers, hints and layout scaling.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>

#include "catalogue/errors.h"
#include "platform/accessibility.h"
#include "platform/guard.h"
#include "platform/hints.h"
#include "platform/keyboard.h"
#include "platform/layout_scale.h"
#include "platform/message_boxes.h"
#include "platform/message_dialog.h"
#include "platform/text_bridge.h"
#include "tests/support/scripted_dialogs.h"

using platform::Answer;
using platform::MessageKind;

// Lets the _data functions keep these enumerations in table columns.
Q_DECLARE_METATYPE(platform::MessageKind)
Q_DECLARE_METATYPE(platform::Answer)

namespace {

// Runs `inspect` on the modal box once it is shown, then lets `finish` end it.
void WhenBoxShown(std::function<void(QDialog*)> inspect) {
    // Must be called before the box opens, because ShowMessage blocks until the box ends: the
    // timer then fires inside the box's own event loop. While no modal box is there the function
    // arms itself again. `inspect` has to end the box, and may capture the caller's locals by
    // reference because the caller is still waiting in ShowMessage.
    QTimer::singleShot(0, [inspect] {
        QDialog* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) {
            WhenBoxShown(inspect);
            return;
        }
        inspect(box);
    });
}

// The texts keep the & that marks the access letter, and come in the order in which the buttons
// were created as children.
QStringList ButtonTexts(QDialog* box) {
    QStringList texts;
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        texts << b->text();
    }
    return texts;
}

// Gives null when no button is the default one, so callers test the result before they use it.
QPushButton* DefaultButton(QDialog* box) {
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        if (b->isDefault()) {
            return b;
        }
    }
    return nullptr;
}

}  // namespace

// The tests of real boxes share one pattern: WhenBoxShown is armed, ShowMessage blocks, the lambda
// notes what it sees in locals and ends the box, and the checks follow. A failing check inside the
// lambda would only leave the lambda, with the box still open.
class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others, so the fields and boxes below all work with
    // the program's keyboard handling installed.
    void initTestCase() { platform::InstallKeyboard(*qApp); }

    void everyByteComesBackUnchanged() {
        std::string all;
        for (int b = 0; b < 256; ++b) {
            all.push_back(static_cast<char>(b));
        }
        // Byte b stands at position b, so the indexes further down are byte values.
        const QString text = platform::ToQt(all);
        QCOMPARE(text.size(), 256);
        // 256 different characters: no two bytes share one, without which FromQt could not tell
        // them apart on the way back.
        QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 256);
        QCOMPARE(platform::FromQt(text), all);
        QCOMPARE(text.at(0x80), QChar(0x20AC));  // €
        QCOMPARE(text.at(0x81), QChar(0x0081));  // undefined: the control of that value
        QCOMPARE(text.at(0x9C), QChar(0x0153));  // œ
        QCOMPARE(text.at(0xE9), QChar(0x00E9));  // é
    }

    // Typing and pasting follow one rule: the characters that the file cannot hold are
    // dropped, the others kept; an edit that brings only such characters changes nothing
    // and is no change by the user.
    void fieldsDropCharactersWithoutAByte_data() {
        // `kept` is what typing leaves. `pasted` stays null when a paste leaves the same, and is
        // set only where the two differ.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("pasted");  // where a paste keeps less than typing
        QTest::newRow("accents and euro")
            << QString::fromUtf8("Édith €") << QString::fromUtf8("Édith €") << QString();
        QTest::newRow("check mark") << QString::fromUtf8("a✓") << QString("a") << QString();
        QTest::newRow("cyrillic") << QString::fromUtf8("Я") << QString() << QString();
        QTest::newRow("Ctrl-Z") << QString("a\x1A") << QString("a") << QString();
        // Typed one key at a time, the line break alone is lost and "ab" remains. A paste keeps
        // only what stands before the break, so "a" remains.
        QTest::newRow("line break") << QString("a\nb") << QString("ab") << QString("a");
        QTest::newRow("a letter without a byte among others")
            << QString::fromUtf8("Dvo\u0159\u00e1k op. 9") << QString::fromUtf8("Dvo\u00e1k op. 9")
            << QString();
        // The length is given because the text would otherwise end at the NUL, and the row would
        // test only "a".
        QTest::newRow("NUL") << QString::fromUtf8("a\0b", 3) << QString("ab") << QString();
    }
    void fieldsDropCharactersWithoutAByte() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, pasted);
        for (const bool paste : {false, true}) {
            // Tests for null, not empty, so that a row could also ask for a paste that leaves
            // nothing.
            if (paste && !pasted.isNull()) {
                kept = pasted;
            }
            QLineEdit edit;
            // The field is the validator's parent and deletes it at the end of each round.
            edit.setValidator(new platform::Windows1252Validator(&edit));
            edit.show();
            // textEdited is sent for edits by the user and not for setText, so it shows whether
            // the field takes a paste for a change.
            QSignalSpy edits(&edit, &QLineEdit::textEdited);
            if (paste) {
                QApplication::clipboard()->setText(typed);
                edit.paste();
            } else {
                for (QChar c : typed) {
                    // The key code says nothing, so the field can go only by the text that the
                    // event carries.
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(&edit, &press);
                }
            }
            QCOMPARE(edit.text(), kept);
            QCOMPARE(edit.cursorPosition(), kept.size());
            // A paste is one edit however many characters it brings, and none when every character
            // is dropped. Typing is not counted here, since it makes one edit for each character
            // kept.
            if (paste) {
                QCOMPARE(edits.count(), kept.isEmpty() ? 0 : 1);
            }
        }
    }

    // A paste in the middle keeps the text around it and puts the cursor after what it
    // brought.
    void pasteInsideTheText() {
        QLineEdit edit;
        edit.setValidator(new platform::Windows1252Validator(&edit));
        edit.setText(QStringLiteral("op. 9"));
        edit.setCursorPosition(0);
        QApplication::clipboard()->setText(QString::fromUtf8("Dvo\u0159\u00e1k "));
        edit.paste();
        QCOMPARE(edit.text(), QString::fromUtf8("Dvo\u00e1k op. 9"));
        // The clipboard holds seven characters with the space. One has no byte and is dropped, so
        // the cursor moves from 0 to 6, just before "op. 9".
        QCOMPARE(edit.cursorPosition(), 6);
    }

    void realBoxesLookAndAnswerAsTheUserExpects_data() {
        QTest::addColumn<MessageKind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("defaultButton");
        // A key sequence holds up to four strokes, so one row can describe several keys pressed in
        // turn.
        QTest::addColumn<QKeySequence>("keys");  // none: the box is closed from its window menu
        QTest::addColumn<Answer>("answer");
        const QStringList ok{"&OK"};
        const QStringList yes_no{"&Oui", "&Non"};
        // Covers what the warning rows share. OK is the only button, so every key that ends the
        // box must give Answer::Ok, Escape included.
        const auto warning = [&](const char* name, QKeySequence keys) {
            QTest::newRow(name) << MessageKind::Warning << "Avertissement" << ok << "&OK" << keys
                                << Answer::Ok;
        };
        // Oui is the default button in every confirmation; only the keys and the answer vary.
        const auto confirmation = [&](const char* name, QKeySequence keys, Answer answer) {
            QTest::newRow(name) << MessageKind::Confirmation << "Confirmation" << yes_no << "&Oui"
                                << keys << answer;
        };
        warning("warning, Enter", QKeySequence(Qt::Key_Return));
        warning("warning, Escape", QKeySequence(Qt::Key_Escape));
        warning("warning, access letter without Alt", QKeySequence(Qt::Key_O));
        QTest::newRow("error, Escape") << MessageKind::Error << "Erreur" << ok << "&OK"
                                       << QKeySequence(Qt::Key_Escape) << Answer::Ok;
        confirmation("confirmation, Enter", QKeySequence(Qt::Key_Return), Answer::Yes);
        confirmation("confirmation, Escape", QKeySequence(Qt::Key_Escape), Answer::No);
        confirmation("confirmation, Alt+N", QKeySequence(Qt::ALT | Qt::Key_N), Answer::No);
        confirmation("confirmation, letter N", QKeySequence(Qt::Key_N), Answer::No);
        warning("warning, Alt+O", QKeySequence(Qt::ALT | Qt::Key_O));
        confirmation("confirmation, Alt+O", QKeySequence(Qt::ALT | Qt::Key_O), Answer::Yes);
        // An Alt chord that no button claims does nothing; Enter then presses the default.
        confirmation("confirmation, Alt+X then Enter",
                     QKeySequence(Qt::ALT | Qt::Key_X, QKeyCombination(Qt::Key_Return)),
                     Answer::Yes);
        confirmation("confirmation, Alt+X then Escape",
                     QKeySequence(Qt::ALT | Qt::Key_X, QKeyCombination(Qt::Key_Escape)),
                     Answer::No);
        confirmation("confirmation, letter O", QKeySequence(Qt::Key_O), Answer::Yes);
        // Enter presses the button that has the focus.
        confirmation("confirmation, Tab then Enter", QKeySequence(Qt::Key_Tab, Qt::Key_Return),
                     Answer::No);
        confirmation("confirmation, Tab twice then Enter",
                     QKeySequence(Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return), Answer::Yes);
        // Closing the window is not the same answer as Escape: Escape says No, while this gives
        // Closed, which Confirm treats differently.
        confirmation("confirmation, closed", QKeySequence(), Answer::Closed);
    }
    void realBoxesLookAndAnswerAsTheUserExpects() {
        QFETCH(MessageKind, kind);
        QFETCH(QString, caption);
        QFETCH(QStringList, buttons);
        QFETCH(QString, defaultButton);
        QFETCH(QKeySequence, keys);
        QFETCH(Answer, answer);
        // Filled in while the box is open and compared after it has ended, because the box's
        // widgets cannot be relied on after ShowMessage returns.
        QString seen_caption, seen_text, seen_default;
        QStringList seen_buttons;
        bool has_icon = false;
        WhenBoxShown([&](QDialog* box) {
            seen_caption = box->windowTitle();
            seen_buttons = ButtonTexts(box);
            seen_default = DefaultButton(box) ? DefaultButton(box)->text() : QString();
            // The label and the icon are found by their object names, so renaming them in the
            // dialog breaks these tests.
            seen_text = box->findChild<QLabel*>("text")->text();
            has_icon = !box->findChild<QLabel*>("icon")->pixmap().isNull();
            if (keys.isEmpty()) {
                box->close();
                return;
            }
            // Through the window system, where focus and access letters are resolved.
            for (int i = 0; i < keys.count(); ++i) {
                QTest::keyClick(box->windowHandle(), keys[i].key(), keys[i].keyboardModifiers());
            }
            // The box is the timer's context object, so a box destroyed within the two seconds
            // takes the timer with it.
            QTimer::singleShot(2000, box, &QDialog::reject);  // a missed key fails, not hangs
        });
        platform::QtDialogService service;
        QCOMPARE(service.ShowMessage(kind, "Artiste : <b>X</b>\nAlbum : Y"), answer);
        QCOMPARE(seen_caption, caption);
        QCOMPARE(seen_buttons, buttons);
        QCOMPARE(seen_default, defaultButton);
        QVERIFY(has_icon);
        QCOMPARE(seen_text, QString("Artiste : <b>X</b>\nAlbum : Y"));  // shown as typed
    }

    // However a box ends, the control that had the focus before it opened has it again, in
    // a window that is active again.
    void boxesGiveTheFocusBack_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("answered by Enter") << true;
        QTest::newRow("closed by the window manager") << false;
    }
    void boxesGiveTheFocusBack() {
        QFETCH(bool, byKey);
        QWidget window;
        // With two fields and the focus on the second, a focus that merely fell back to the first
        // field of the window would be noticed.
        auto* first = new QLineEdit(&window);
        auto* second = new QLineEdit(&window);
        second->move(0, 40);
        window.show();
        window.activateWindow();
        // The window system activates a window some time after the request, and without an active
        // window there is no focus to give back.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        second->setFocus(Qt::TabFocusReason);
        WhenBoxShown([byKey](QDialog* box) {
            if (byKey) {
                QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            } else {
                box->close();
            }
            QTimer::singleShot(2000, box, &QDialog::reject);
        });
        platform::QtDialogService service;
        service.ShowMessage(MessageKind::Warning, "Attention ...");
        // Activation also comes back late, so this check is repeated until it holds or times out.
        // The focus is checked only after that.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), second);
        (void)first;
    }

    // A box with a one-letter message is still wide enough for its whole caption in the
    // title bar. The narrowest title bar met, Qt's own decoration on Wayland, centres the
    // caption and clips it at three 18-pixel buttons spaced by 5 with a margin of 8 on the
    // right: 77 pixels that the caption needs on either side.
    void boxesKeepTheirCaptionWhole_data() {
        QTest::addColumn<MessageKind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("warning") << MessageKind::Warning << "Avertissement";
        QTest::newRow("error") << MessageKind::Error << "Erreur";
        QTest::newRow("confirmation") << MessageKind::Confirmation << "Confirmation";
    }
    void boxesKeepTheirCaptionWhole() {
        QFETCH(MessageKind, kind);
        QFETCH(QString, caption);
        int width = 0;
        int needed = 0;
        WhenBoxShown([&](QDialog* box) {
            QFont bold = box->font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            // The caption is centred, so the room taken by the buttons on the right must be free
            // on the left too: three buttons of 18, three gaps of 5 and the margin of 8 make 77. A
            // caption 100 pixels wide thus needs a box of 254.
            needed = metrics.horizontalAdvance(caption) + 2 * 77;
            width = box->width();
            box->reject();
        });
        // The message is a single letter so that its own width cannot hide a box too narrow for
        // its caption.
        platform::QtDialogService().ShowMessage(kind, "a");
        QVERIFY2(width >= needed, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
    }

    // A screen reader announces a box only when it is an alert; it reads the caption as the
    // alert's name and the message from its description and its label.
    void boxesAreAlertsWithTheirMessage_data() {
        QTest::addColumn<int>("box");  // a message kind, or -1 for the error box
        QTest::addColumn<QString>("caption");
        QTest::newRow("warning") << int(MessageKind::Warning) << "Avertissement";
        QTest::newRow("error") << int(MessageKind::Error) << "Erreur";
        QTest::newRow("confirmation") << int(MessageKind::Confirmation) << "Confirmation";
        QTest::newRow("error box") << -1 << "Phonodex";
    }
    void boxesAreAlertsWithTheirMessage() {
        QFETCH(int, box);
        QFETCH(QString, caption);
        // The line break and the accented capitals must reach the screen reader unchanged.
        const QString text = QString::fromUtf8("Suppression de\nArtiste : ÉDITH");
        QAccessible::Role role = QAccessible::NoRole;
        QString name, description;
        QStringList labels;
        WhenBoxShown([&](QDialog* dialog) {
            // The interface belongs to the open dialog, so its role and texts are copied into
            // locals before Escape ends the box.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(dialog);
            role = iface->role();
            name = iface->text(QAccessible::Name);
            description = iface->text(QAccessible::Description);
            // Only direct children are looked at: the message label must be a child of the alert
            // itself in the accessible tree.
            for (int i = 0; i < iface->childCount(); ++i) {
                if (iface->child(i)->role() == QAccessible::StaticText) {
                    labels << iface->child(i)->text(QAccessible::Name);
                }
            }
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        });
        platform::QtDialogService service;
        // The error box has no message kind, which is why the column is an int with -1 for it.
        if (box < 0) {
            service.ShowErrorBox(text);
        } else {
            service.ShowMessage(static_cast<MessageKind>(box), text);
        }
        QCOMPARE(role, QAccessible::AlertMessage);
        QCOMPARE(name, caption);
        QCOMPARE(description, text);
        QVERIFY2(labels.contains(text), qPrintable(labels.join('|')));
    }

    void boxMinimizedByTheWindowManagerComesBack() {
        bool restored = false;
        WhenBoxShown([&](QDialog* box) {
            box->showMinimized();
            // Minimizing and restoring both need the event loop to run, so the state is read 50 ms
            // later and not straight after the call. Enter then presses Oui, which shows that the
            // restored box still takes keys.
            QTimer::singleShot(50, box, [&restored, box] {
                restored = box->isVisible() && !box->isMinimized();
                QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            });
        });
        QCOMPARE(platform::QtDialogService().ShowMessage(MessageKind::Confirmation, "a"),
                 Answer::Yes);
        QVERIFY(restored);
    }

    void confirmationGoesOnUnlessTheAnswerIsNo() {
        testing_support::ScriptedDialogs dialogs;
        // The answers are used up in this order: No for "a", Closed for "b", Yes for "c". Only No
        // stops the command; closing the box lets it go on.
        dialogs.Answer(Answer::No);
        dialogs.Answer(Answer::Closed);
        dialogs.Answer(Answer::Yes);
        QVERIFY(!platform::Confirm("a"));
        QVERIFY(platform::Confirm("b"));
        QVERIFY(platform::Confirm("c"));
        // The literal is split because D is a hexadecimal digit and would be read as part of the
        // escape before it. The carriage return must come out as a new line and the byte C9 as É.
        platform::ShowWarning(
            "Suppression de \rArtiste : \xC9"
            "DITH");
        QCOMPARE(dialogs.Texts().last(), QString::fromUtf8("Suppression de \nArtiste : ÉDITH"));
    }

    // ShowErrorBox takes no kind: its caption is the program's name, where ShowMessage with the
    // kind Error gives "Erreur".
    void errorBoxCaptionIsTheApplicationTitle() {
        QString caption, text;
        WhenBoxShown([&](QDialog* box) {
            caption = box->windowTitle();
            text = box->findChild<QLabel*>("text")->text();
            QTest::keyClick(box->focusWidget(), Qt::Key_Return);
        });
        platform::QtDialogService().ShowErrorBox("Disque plein.");
        QCOMPARE(caption, QString("Phonodex"));
        QCOMPARE(text, QString("Disque plein."));
    }

    // The command gate: another thread cannot take it while a guarded call runs (nested
    // or not, also after an error), can while the call waits in a modal box, and a call
    // that starts while that thread holds it waits until it lets go.
    void theCommandGateIsHeldByGuardedCallsOnlyWhileTheirCodeRuns() {
        // Tells whether another thread can take the gate at this moment. It tries for 50 ms and
        // lets go at once on success, so the probe leaves the gate free again. get() waits for the
        // thread, so no probe is still running when the next step begins.
        const auto taken_elsewhere = [] {
            return std::async(std::launch::async,
                              [] {
                                  const bool taken =
                                      platform::TakeCommandGate(std::chrono::milliseconds(50));
                                  if (taken) {
                                      platform::LetGoOfCommandGate();
                                  }
                                  return taken;
                              })
                .get();
        };
        // The gate is free before any command; without this check, the refusals below could come
        // from a gate that can never be taken.
        QVERIFY(taken_elsewhere());
        testing_support::ScriptedDialogs dialogs;  // takes the error box
        bool in_command = false, nested = false, after_error = false, in_box = false;
        platform::Guarded([&] {
            in_command = taken_elsewhere();
            platform::Guarded([&] { nested = taken_elsewhere(); });
            // The inner call ends by an error that it reports itself. It must not release the
            // gate, which the outer call still holds.
            platform::Guarded([] { throw catalogue::ListIndexError(); });
            after_error = taken_elsewhere();
            WhenBoxShown([&](QDialog* box) {
                in_box = taken_elsewhere();
                box->reject();
            });
            // The real service is called directly, past the scripted dialogs, because the gate is
            // let go only while a real modal box waits.
            platform::QtDialogService().ShowMessage(platform::MessageKind::Warning, "a");
        });
        QVERIFY(!in_command);
        QVERIFY(!nested);
        QVERIFY(!after_error);
        QVERIFY(in_box);
        QVERIFY(!platform::InsideCommand());

        // Now the other way round: this thread holds the gate and the guarded call starts
        // elsewhere. The flag is atomic because the other thread writes it while this one reads
        // it.
        std::atomic<bool> ran{false};
        QVERIFY(platform::TakeCommandGate(std::chrono::milliseconds(50)));
        auto later =
            std::async(std::launch::async, [&] { platform::Guarded([&] { ran = true; }); });
        QVERIFY(later.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout);
        QVERIFY(!ran);
        // Must come before get(), which would otherwise wait for a call that is itself waiting for
        // this gate.
        platform::LetGoOfCommandGate();
        later.get();
        QVERIFY(ran);
    }

    // The command rule: one change of the catalogue list per command, after its last
    // question. A second change or a box after the change is refused before it happens (the
    // error box, which tells, may follow); a question before the change, what the command
    // tells after it, and a command run inside a modal window's wait are each their own.
    void theCommandRuleRefusesASecondChangeAndABoxAfterTheChange_data() {
        // `which` picks the branch of the switch in the test, `changes` is how many changes were
        // really made, and `boxes` lists the texts shown, in order.
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("changes");
        QTest::addColumn<QStringList>("boxes");
        const QString twice =
            QString::fromUtf8("Une commande ne change la liste du catalogue qu'une fois.");
        const QString asked = QString::fromUtf8(
            "Une commande ne demande plus rien après avoir changé la liste du catalogue.");
        // The first change is made and stays. The second is refused before it runs, so the count
        // is 1 and the one box tells why.
        QTest::newRow("two changes") << 0 << 1 << QStringList{twice};
        QTest::newRow("a confirmation after the change") << 1 << 1 << QStringList{asked};
        QTest::newRow("a warning after the change") << 2 << 1 << QStringList{asked};
        QTest::newRow("a real box after the change") << 3 << 1 << QStringList{asked};
        QTest::newRow("a question, then the change") << 4 << 1 << QStringList{"q"};
        QTest::newRow("told after the change") << 5 << 1 << QStringList{"t"};
        QTest::newRow("an error after the change")
            << 6 << 1 << QStringList{"Index liste hors bornes."};
        QTest::newRow("a change inside a modal wait, then the command's")
            << 7 << 2 << QStringList{};
        QTest::newRow("two commands, one change each") << 8 << 2 << QStringList{};
    }
    void theCommandRuleRefusesASecondChangeAndABoxAfterTheChange() {
        QFETCH(int, which);
        QFETCH(int, changes);
        QFETCH(QStringList, boxes);
        testing_support::ScriptedDialogs dialogs;
        int changed = 0;
        // The counter stands for the catalogue list. It goes up only when ChangeList runs the
        // function, so a refused change leaves no trace in it.
        const auto change = [&] { platform::ChangeList([&] { ++changed; }); };
        const auto command = [&] {
            switch (which) {
                case 0:
                    change();
                    change();
                    break;
                case 1:
                    change();
                    // The refusal reaches Guarded as an error: its text is shown in place of the
                    // question, and "q" does not appear among the boxes.
                    platform::Confirm("q");
                    break;
                case 2:
                    change();
                    platform::ShowWarning("w");
                    break;
                case 3:
                    change();
                    // Goes straight to the modal wait without showing anything, since the wait
                    // itself is what must be refused after a change.
                    platform::WithoutCommandGate([] { return 0; });
                    break;
                case 4:
                    platform::Confirm("q");
                    change();
                    break;
                case 5:
                    change();
                    // The same warning as in case 2, but wrapped as something told about the
                    // change, so it is let through.
                    platform::TellAfterTheChange([] { platform::ShowWarning("t"); });
                    break;
                case 6:
                    change();
                    // The error does not undo the change, and its box is allowed after it: one
                    // change and one box.
                    throw catalogue::ListIndexError();
                case 7:
                    // The guarded call inside the wait is a command of its own, with its own
                    // single change. It does not use up the outer command's, so the change after
                    // the wait is still allowed and the total is 2.
                    platform::WithoutCommandGate([&] {
                        platform::Guarded(change);
                        return 0;
                    });
                    change();
                    break;
                default:
                    change();
                    break;
            }
        };
        platform::Guarded(command);
        // Only the last row runs the command twice. Each Guarded call starts the count afresh, so
        // 1 + 1 changes are made and no box is shown.
        if (which == 8) {
            platform::Guarded(command);
        }
        QCOMPARE(changed, changes);
        QCOMPARE(dialogs.Texts(), boxes);
    }

    void guardedHandlersShowTheMessageWithAFullStop_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("shown");
        QTest::newRow("file error") << 0 << QString::fromUtf8("Accès au fichier refusé.");
        // A code without a text of its own is shown by its number.
        QTest::newRow("unnamed file error") << 1 << QString("Erreur E/S 1042.");
        QTest::newRow("list index") << 2 << QString("Index liste hors bornes.");
        QTest::newRow("conversion with accented text")
            << 3 << QString::fromUtf8("'É' n'est pas une valeur entière correcte.");
        // The full stop is added without looking at how the message ends, so "Fin." is shown with
        // two.
        QTest::newRow("message ending with a full stop") << 4 << QString("Fin..");
    }
    void guardedHandlersShowTheMessageWithAFullStop() {
        QFETCH(int, which);
        QFETCH(QString, shown);
        testing_support::ScriptedDialogs dialogs;
        bool after = false;
        // Guarded must keep the exception to itself and turn it into one error box. One that got
        // out would leave the test function before the checks.
        platform::Guarded([&] {
            switch (which) {
                case 0:
                    throw catalogue::FileError(catalogue::failure::kAccessDenied);
                case 1:
                    throw catalogue::FileError(1042);
                case 2:
                    throw catalogue::ListIndexError();
                case 3:
                    throw catalogue::ConversionError("\xC9");
                default:
                    throw std::runtime_error("Fin.");
            }
            after = true;
        });
        QVERIFY(!after);
        QCOMPARE(dialogs.Texts(), QStringList{shown});
    }

    void uncaughtErrorsNameTheirKind() {
        testing_support::ScriptedDialogs dialogs;
        // The text is put together from the kind of error, the message and the full stop. The box
        // must be the application's error box and not a message of the kind Error.
        platform::ReportUncaughtError(std::make_exception_ptr(catalogue::ListInsertError()));
        QCOMPARE(dialogs.shown().at(0).box,
                 testing_support::ScriptedDialogs::Box::ApplicationError);
        QCOMPARE(dialogs.Texts(),
                 QStringList{QString::fromUtf8("Erreur de liste : Ne peut insérer une ligne.")});
    }

    void hintsArePlainTextAfter800ms() {
        QWidget w;
        platform::SetHint(&w, "<b>gras</b>");
        // Qt shows a tool tip that looks like markup as rich text, so the angle brackets are
        // escaped to make the tags appear as typed.
        QVERIFY(w.toolTip().contains("&lt;b&gt;gras&lt;/b&gt;"));
        platform::SetHint(&w, "Le nom de l'artiste");
        // A text without markup must come back exactly as given, its apostrophe not turned into an
        // entity.
        QCOMPARE(w.toolTip(), QString("Le nom de l'artiste"));
        // The delay belongs to the application's style and not to the widget; it holds here
        // because main installs the hints before the tests run.
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 800);
    }

    // Sizes are designed for a text height of 16. A height of 20 gives 496 × 20 / 16 = 620. A
    // height of 15 gives 165 × 15 / 16 = 154.69, which must round to 155 and not be cut to 154.
    void layoutScalesByTextHeight_data() {
        QTest::addColumn<int>("textHeight");
        QTest::addColumn<int>("design");
        QTest::addColumn<int>("scaled");
        QTest::newRow("reference height") << 16 << 496 << 496;
        QTest::newRow("larger font") << 20 << 496 << 620;
        QTest::newRow("smaller font rounds") << 15 << 165 << 155;
    }
    void layoutScalesByTextHeight() {
        QFETCH(int, textHeight);
        QFETCH(int, design);
        QFETCH(int, scaled);
        QCOMPARE(platform::LayoutScale(textHeight / 16.0)(design), scaled);
    }

    void windowFontIsThirteenPixels() {
        QCOMPARE(platform::WindowFont().pixelSize(), 13);
        // The height in pixels of a 13-pixel font depends on the fonts installed, so the expected
        // factor is worked out from the font in use and not written as a number.
        QCOMPARE(platform::WindowScale().Factor(),
                 QFontMetrics(platform::WindowFont()).height() / 16.0);
    }
};

// Written out in place of Qt Test's own main, because the application's name, the hints and the
// accessibility support must be set up after the QApplication exists and before the first test
// makes a widget.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Phonodex");
    platform::InstallHints(app);
    platform::InstallAccessibility();
    PlatformTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "platform_test.moc"

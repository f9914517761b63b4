// The about window "Info ...": its layout, the logo shown unscaled, the labels' white bold
// text on black, which clicks and keys close it and which do nothing, the window manager's
// close request, its modal showing and reopening, and its lack of an icon of its own.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QWindow>
#include <QtTest>
#include <memory>
#include <string_view>

#include "platform/layout_scale.h"
#include "tests/support/modal_window.h"
#include "tests/ui/control_table_check.h"
#include "ui/Unit2.h"

namespace {

// Scales a single design length. The result is a whole number of real pixels, so S(240) + S(17)
// need not equal S(257).
int S(int pixels) {
    return platform::WindowScale()(pixels);
}

// Scales both axes and returns real pixels, so a distance meant in real pixels is added to the
// result, as reopensWhereLeft does, and not to the arguments.
QPoint At(int x, int y) {
    return platform::WindowScale().Point(x, y);
}

// The mask drops the alpha byte: an opaque black pixel reads 0xff000000 and would otherwise not
// equal 0.
bool IsBlack(QRgb pixel) {
    return (pixel & 0xffffff) == 0;
}

// A client-area coordinate as the layout scales it: the scaled position, plus a scaled size
// (so `{264, 17}` is the first row below a control at 264 that is 17 high), plus an offset in
// real pixels. Where the window font's text height is not 16, edges given this way stay
// exact while a plain scaled coordinate may fall one pixel off.
struct Coordinate {
    int position;
    int size = 0;
    int offset = 0;
    // Position and size are scaled apart and then added. At a scale of one, {240, 17, -1} gives
    // 240 + 17 - 1 = 256, the bottom row of Label1, and {240, 17} gives 257, the first row of the
    // gap below it.
    int Scaled() const { return S(position) + S(size) + offset; }
};

// A point in the client area whose two axes can be tied to different edges. It stays in design
// units in the data table and becomes real pixels when the test calls Scaled().
struct Spot {
    Coordinate x;
    Coordinate y;
    QPoint Scaled() const { return {x.Scaled(), y.Scaled()}; }
};

}  // namespace

// Lets a Spot travel through a test data column and QFETCH. The macro has to stand at global scope
// and before the class that uses the type.
Q_DECLARE_METATYPE(Spot)

class AboutWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test. noIconOfItsOwn needs an application icon to tell the
    // window's icon from.
    void initTestCase() { QApplication::setWindowIcon(QIcon(QStringLiteral(":/phonodex.ico"))); }

    // Qt Test calls init and cleanup around each test function and, for data-driven ones, around
    // each row. Every run so starts with a new, not yet shown form, and one row's move or close
    // can't reach the next.
    void init() { form_ = std::make_unique<TForm2>(); }
    void cleanup() { form_.reset(); }

    void window() {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Info ..."));
        QCOMPARE(form_->pos(), At(185, 78));
        const QSize client = platform::WindowScale().Size(327, 317);
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(form_->minimumSize(), client);
        QCOMPARE(form_->maximumSize(), client);
        QCOMPARE(form_->toolTip(), QStringLiteral("Info"));
        // CustomizeWindowHint switches off the default title bar decorations, so that just the
        // hints named explicitly apply. The loop then checks that no button or system menu was
        // asked for; a failure prints the offending flag in hexadecimal.
        const Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        for (Qt::WindowType absent :
             {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
              Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint}) {
            QVERIFY2(!flags.testFlag(absent), QByteArray::number(int(absent), 16));
        }
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // Checked again once the window is on the screen, since showing it is when a window
        // manager could place or size it differently.
        QCOMPARE(form_->pos(), At(185, 78));
        QCOMPARE(form_->size(), client);
    }

    void controls_data() { control_table_test::AddRows(TForm2::Controls()); }

    void controls() {
        QFETCH(int, row);
        const TForm2::Control& design = TForm2::Controls()[static_cast<std::size_t>(row)];
        auto* control =
            qobject_cast<QLabel*>(control_table_test::CheckedControl(form_.get(), design));
        QVERIFY(control);
        QCOMPARE(control->focusPolicy(), Qt::NoFocus);
        if (design.kind == TForm2::Kind::Picture) {
            return;
        }
        QCOMPARE(control->textFormat(), Qt::PlainText);
        if (design.name == std::string_view("Label3")) {
            // "Par", one blank and the author's name.
            QVERIFY(control->text().startsWith(QStringLiteral("Par ")));
            QVERIFY(control->text().size() > 4);
        }
    }

    void logoShownUnscaled() {
        const QImage logo(QStringLiteral(":/logo.bmp"));
        QVERIFY(!logo.isNull());
        QCOMPARE(logo.size(), QSize(320, 240));
        // The file uses a palette while the grabbed window does not, so both are converted to
        // RGB32 before they are compared.
        QCOMPARE(logo.format(), QImage::Format_Indexed8);

        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        const QImage shown = form_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Unscaled at the top-left corner: as much of it as Image1 shows above Label1 is the
        // picture pixel for pixel, whatever the layout's scale.
        const QRect visible = QRect(0, 0, 320, 240) & QRect(0, 0, S(321), S(240));
        // At a scale of one the visible part is 320x240, the whole picture. At a smaller scale
        // Image1 and the start of Label1 cut it off, and at a larger one the picture's own size is
        // the limit.
        QCOMPARE(shown.copy(visible), logo.convertToFormat(QImage::Format_RGB32).copy(visible));
        // Where Image1 is wider than the picture, its last column shows the black background.
        if (S(321) > 320) {
            // At a scale of one this is column 320, one past the picture's last column 319. Where
            // the scaled control is no wider than the picture there is no such column, hence the
            // condition.
            for (int y = 0; y < visible.height(); ++y) {
                QVERIFY2(IsBlack(shown.pixel(S(321) - 1, y)), QByteArray::number(y));
            }
        }
    }

    void labelsWhiteOnBlack_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Label1") << "Label1";
        QTest::newRow("Label2") << "Label2";
        QTest::newRow("Label3") << "Label3";
    }

    void labelsWhiteOnBlack() {
        QFETCH(QString, name);
        auto* label = form_->findChild<QLabel*>(name);
        QVERIFY(label);
        QVERIFY(label->font().bold());
        // Compared with a plain 13 and not with S(13): the text size is expected to be the same
        // whatever the layout's scale.
        QCOMPARE(label->font().pixelSize(), 13);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // Grabbing just the label's rectangle makes the pixel coordinates below relative to the
        // label, so its top edge is row 0.
        const QImage shown =
            form_->grab(label->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        // The bounds start inverted, so the first light pixel sets all three, and right is still
        // -1 if none was found.
        int left = shown.width();
        int right = -1;
        int top = shown.height();
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb pixel = shown.pixel(x, y);
                // Coloured pixels would come from subpixel text smoothing or from a colour other
                // than white and black.
                QVERIFY2(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel),
                         "only white, black and the grey of smoothed edges");
                // The threshold leaves out the darker greys of smoothed edges, so the bounds
                // follow the solid strokes.
                if (qGray(pixel) > 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                }
            }
        }
        // Has to come before the centring check, which would pass without text: with left at the
        // width w and right at -1, both margins come to w. For real text from 100 to 220 in a
        // width of 321, the margins are 100 and 321 - 1 - 220 = 100.
        QVERIFY2(right >= 0, "no white text");
        // Centred: as much black on either side of the text.
        QVERIFY2(std::abs(left - (shown.width() - 1 - right)) <= 2,
                 qPrintable(
                     QString("text from %1 to %2 of %3").arg(left).arg(right).arg(shown.width())));
        QVERIFY2(top <= 4, "the text starts at the label's top edge");
    }

    // Covers the corners and edges of the controls as well as the strips and gaps between them,
    // where a layout or hit area off by one pixel would show.
    void clicks_data() {
        QTest::addColumn<Spot>("spot");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QString>("control");  // the control under the pointer, if any
        QTest::addColumn<bool>("closes");
        const auto row = [](const char* name, Coordinate x, Coordinate y, const char* control,
                            bool closes, Qt::MouseButton button = Qt::LeftButton) {
            QTest::newRow(name) << Spot{x, y} << button << QString(control) << closes;
        };
        // Image1 0,0 321x241; Label1 0,240 321x17; Label2 0,264; Label3 0,288; client 327x317.
        row("Image1 top-left", {0}, {0}, "Image1", true);
        row("Image1 centre", {160}, {120}, "Image1", true);
        row("Image1 last column", {0, 321, -1}, {200}, "Image1", true);
        // Both rectangles contain this row. Expecting Label1 pins down the stacking order: the
        // label lies above the picture.
        row("row 240 shared by Image1 and Label1", {160}, {240}, "Label1", true);
        row("Label1", {100}, {240, 0, 8}, "Label1", true);
        row("Label1 bottom row", {300}, {240, 17, -1}, "Label1", true);
        row("Label2", {160}, {264, 0, 8}, "Label2", true);
        row("Label2 outside its text", {0, 0, 2}, {264, 0, 6}, "Label2", true);
        row("Label3", {160}, {288, 0, 8}, "Label3", true);
        row("Label3 bottom right corner", {0, 321, -1}, {288, 17, -1}, "Label3", true);
        // The controls are 321 wide and the client area 327, which leaves columns 321 to 326 to
        // the bare window.
        row("strip x=321 beside Image1", {0, 321}, {100}, "", false);
        row("strip x=326 beside Label3", {327, 0, -1}, {288, 0, 8}, "", false);
        row("strip x=326 at the bottom", {327, 0, -1}, {317, 0, -1}, "", false);
        row("gap y=257 below Label1", {160}, {240, 17}, "", false);
        row("gap y=263 above Label2", {160}, {264, 0, -1}, "", false);
        row("gap y=281 below Label2", {160}, {264, 17}, "", false);
        row("gap y=287 above Label3", {160}, {288, 0, -1}, "", false);
        row("gap y=305 below Label3", {160}, {288, 17}, "", false);
        row("gap y=316 at the bottom", {0}, {317, 0, -1}, "", false);
        // These two hit a control that closes the window on a left click, so it is the button
        // alone that makes the difference.
        row("right button on Label2", {160}, {264, 0, 8}, "Label2", false, Qt::RightButton);
        row("middle button on Image1", {160}, {120}, "Image1", false, Qt::MiddleButton);
    }

    void clicks() {
        QFETCH(Spot, spot);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QString, control);
        QFETCH(bool, closes);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        const QPoint at = spot.Scaled();
        // Guards the table itself: a point outside the client area would also find no child and
        // could pass for a gap.
        QVERIFY(form_->rect().contains(at));
        QWidget* hit = form_->childAt(at);
        // childAt returns null over the bare window, which becomes the empty name used in the
        // table.
        QCOMPARE(hit ? hit->objectName() : QString(), control);
        // Sent to the native window and not to the control, so that Qt finds the receiver by
        // position, as for a real click.
        QTest::mouseClick(form_->windowHandle(), button, {}, at);
        QCOMPARE(form_->isVisible(), !closes);
        if (closes) {
            QCOMPARE(form_->result(), int(QDialog::Rejected));
        }
    }

    // The points lie well inside their areas, so plain scaled coordinates are enough here: 248 is
    // in Label1 (240 to 256), 272 in Label2 (264 to 280), 296 in Label3 (288 to 304), 260 in a gap
    // and 324 in the strip.
    void pressAndReleaseApart_data() {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("release");
        QTest::newRow("Image1 to Label1") << QPoint(160, 120) << QPoint(160, 248);
        QTest::newRow("Label1 to Label2") << QPoint(160, 248) << QPoint(160, 272);
        QTest::newRow("Label3 to Label2") << QPoint(160, 296) << QPoint(160, 272);
        QTest::newRow("Label2 to the strip") << QPoint(160, 272) << QPoint(324, 272);
        QTest::newRow("Label3 to the gap below") << QPoint(160, 296) << QPoint(160, 310);
        QTest::newRow("the gap to Label2") << QPoint(160, 260) << QPoint(160, 272);
        QTest::newRow("the strip to Image1") << QPoint(324, 100) << QPoint(160, 100);
    }

    // Qt delivers the release to the widget that took the press, even when the pointer has left
    // it. A control therefore has to look at where the release happens, and a press on the bare
    // window must not count for the label under the release.
    void pressAndReleaseApart() {
        QFETCH(QPoint, press);
        QFETCH(QPoint, release);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QWindow* window = form_->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, At(press.x(), press.y()));
        QTest::mouseMove(window, At(release.x(), release.y()));
        QTest::mouseRelease(window, Qt::LeftButton, {}, At(release.x(), release.y()));
        QVERIFY(form_->isVisible());
        // The next real click still closes it.
        QTest::mouseClick(window, Qt::LeftButton, {}, At(160, 272));
        // Shows that the abandoned press left nothing behind that would block or swallow a later
        // click.
        QVERIFY(!form_->isVisible());
    }

    // Escape, Enter and Space close the window, as does the window manager's close request
    // (some window managers draw a close button whatever the window asks for); other keys
    // do nothing.
    void keysAndCloseRequests_data() {
        QTest::addColumn<int>("key");  // 0: the window manager's close request
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true;
        // The Enter key of the numeric keypad is a key of its own in Qt and arrives with the
        // keypad modifier, so a check for no modifiers at all would miss it.
        QTest::newRow("Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                               << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << true;
        QTest::newRow("close request") << 0 << Qt::KeyboardModifiers() << true;
        QTest::newRow("a letter") << int(Qt::Key_X) << Qt::KeyboardModifiers() << false;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers() << false;
        // The same keys that close the window when pressed alone must do nothing together with
        // Ctrl or Alt.
        QTest::newRow("Ctrl+Space")
            << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("Alt+Escape")
            << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    }

    void keysAndCloseRequests() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, closes);
        form_->show();
        form_->activateWindow();
        // Key presses go to the active window, so the test waits for activation and not just for
        // the window to appear.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        if (key == 0) {
            // close() sends the same close event as a window manager's request and returns whether
            // the window accepted it.
            QCOMPARE(form_->close(), closes);
        } else {
            QTest::keyClick(form_->windowHandle(), Qt::Key(key), modifiers);
        }
        QCOMPARE(form_->isVisible(), !closes);
    }

    void showModalEndsWithEscape() {
        testing_support::WhenModalShown(
            [&](QWidget*) {
                if (QTest::qWaitForWindowActive(form_.get())) {
                    QTest::keyClick(form_->windowHandle(), Qt::Key_Escape);
                }
            },
            form_.get());
        const testing_support::ModalRescue rescue;  // should the key fail
        QCOMPARE(form_->ShowModal(), int(QDialog::Rejected));
        QVERIFY(!rescue.Fired());
        QVERIFY(!form_->isVisible());
    }

    void showModalEndsWithTheClick() {
        bool clicked = false;
        testing_support::WhenModalShown(
            [&](QWidget*) {
                if (QTest::qWaitForWindowExposed(form_.get())) {
                    QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, At(160, 296));
                    clicked = true;
                }
            },
            form_.get());
        const testing_support::ModalRescue rescue;  // should the click fail
        QCOMPARE(form_->ShowModal(), int(QDialog::Rejected));
        QVERIFY(clicked);
        QVERIFY(!rescue.Fired());
        QVERIFY(!form_->isVisible());
    }

    void reopensWhereLeft() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // Scaled start plus an offset in real pixels: a place that differs from the initial one,
        // so a form that returned to its start on reopening would be noticed.
        const QPoint moved = At(185, 78) + QPoint(40, 30);
        form_->move(moved);
        QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, At(160, 120));
        QVERIFY(!form_->isVisible());
        // The same form object is shown again: closing hides it without destroying it, and the
        // position has to survive that.
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QCOMPARE(form_->pos(), moved);
        // Closing once more, through a different control, shows that the reopened window still
        // reacts to clicks.
        QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, At(160, 248));
        QVERIFY(!form_->isVisible());
    }

    void minimizedByTheWindowManagerComesBack() {
        // It has no minimize button; where a window manager offers one anyway, a modal window
        // out of sight would leave nothing on the screen that takes input.
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->showMinimized();
        // The change of window state may arrive through the event loop, so the check is repeated
        // until it holds or times out.
        QTRY_VERIFY(!form_->isMinimized());
        // Hiding the window would also end the minimized state, so being visible is checked
        // separately.
        QVERIFY(form_->isVisible());
    }

    void noIconOfItsOwn() {
        const QIcon application = QApplication::windowIcon();
        QVERIFY(!application.isNull());
        // The native window, whose icon is checked below along with the widget's, is certain to
        // exist once the form is shown.
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // An icon of its own would be visible; none at all would fall back to the
        // application's; so the window carries one with nothing in it.
        for (const QIcon& icon : {form_->windowIcon(), form_->windowHandle()->icon()}) {
            QVERIFY(!icon.isNull());
            // A widget without an icon returns the application's, which would have the same cache
            // key.
            QVERIFY(icon.cacheKey() != application.cacheKey());
            const QImage image = icon.pixmap(32, 32).toImage();
            // A null image has no rows, so the loop below would pass without looking at a pixel.
            QVERIFY(!image.isNull());
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    QCOMPARE(qAlpha(image.pixel(x, y)), 0);
                }
            }
        }
    }

private:
    // Owned by the test and replaced in init; it is null between cleanup and the next init.
    std::unique_ptr<TForm2> form_;
};

// Creates the QApplication that widgets need and runs the private slots. As the Q_OBJECT class is
// defined in a source file, its generated moc code has to be included after it.
QTEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"

// What a low-vision user sees, in every window under each appearance (light, dark, high
// contrast light and dark, text twice as large): the control that has the focus differs from
// its unfocused look by a band at least 2 pixels wide all around it at 3:1 or more; every
// control's boundary stands out 3:1 from the window around it; no text is cut by the edges
// of what it is drawn in (every text run that the windows paint is recorded with the clip it
// is drawn under); every window lies on the screen. Runs on a 1920 x 1080 offscreen screen.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextItem>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "platform/appearance.h"
#include "platform/layout_scale.h"
#include "platform/message_dialog.h"
#include "tests/ui/main_window_fixture.h"
#include "tests/ui/search_view_fixture.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

// Checks pictures and recorded text of five windows, each built under five appearance settings.
// AddRows crosses window makers with appearances, and a test applies the appearance first, then
// calls the maker, then inspects the WindowUnderTest it gets back. Focus and boundary tests
// compare pixels of pictures grabbed from the window, through platform::ContrastRatio. The text
// test instead renders the window into a TextRecorder, whose engine notes where each run lands and
// how much of it the clip leaves. The appearance is application-wide and stays in force until the
// next ApplyAppearance, so a test that builds a window has to set its own.
Q_DECLARE_METATYPE(platform::Appearance)

namespace {

// A text run as painted: its ink on the device and the part of it that the clip lets show.
struct TextRun {
    QString text;
    // Both rectangles are in device pixels. A run that is clipped away altogether has an empty
    // `shown`.
    QRect ink;
    QRect shown;
};

// A paint device that draws nothing and keeps every text run painted on it.
class TextRecorder : public QPaintDevice {
public:
    // The engine gets the recorder's address while the recorder is still being built; it only
    // stores the pointer and first uses it when text is drawn.
    explicit TextRecorder(QSize size) : size_(size), engine_(this) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    std::vector<TextRun> runs;

protected:
    // Qt asks for these values when a painter opens on the device and when fonts are resolved for
    // it. They describe a plain 96 dpi, 32-bit device, so one recorded unit is one pixel.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                // At 96 dpi a pixel is 25.4 / 96 mm, written as 254 / 960 to stay in integers: 960
                // pixels give 254 mm, and 96 pixels give 25, the fraction dropped.
                return size_.width() * 254 / 960;
            case PdmHeightMM:
                return size_.height() * 254 / 960;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return 0x7fffffff;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                // Qt reads this metric as the ratio multiplied by a fixed scale, so returning the
                // scale itself means a ratio of exactly 1.
                return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Claiming all features keeps QPainter from emulating what an engine lacks, so text
        // arrives as text items, with the transform and clip left on the painter to be read there.
        explicit Engine(TextRecorder* recorder) : QPaintEngine(AllFeatures), recorder_(recorder) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // Nothing is cached from the state changes: drawTextItem asks the painter for its
        // transform and clip at the moment of drawing.
        void updateState(const QPaintEngineState&) override {}
        Type type() const override { return User; }
        // Shapes and images are swallowed here and in the overrides below. Several of the base
        // class versions would turn one primitive into another, an ellipse into a path for
        // instance, which is work with no use for recording text.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            const QString text = item.text();
            // Blank runs leave no ink, so there is nothing that could be cut.
            if (text.trimmed().isEmpty()) {
                return;
            }
            const QTransform to_device = painter()->deviceTransform();
            // tightBoundingRect is relative to the start of the baseline, which is what `at`
            // gives, so the translation puts the ink in the painter's logical coordinates. It is
            // the ink that is measured, not the advance width or line height, so empty space
            // around the letters may be clipped without counting as a cut.
            const QRectF ink = QFontMetricsF(item.font()).tightBoundingRect(text).translated(at);
            // toAlignedRect rounds outwards: ink from 10.3 to 59.6 becomes the pixels 10 to 59, so
            // a partly covered pixel counts as ink.
            const QRect on_device = to_device.mapRect(ink).toAlignedRect();
            // The system clip is what Qt sets for the widget being painted and is already in
            // device coordinates. When there is none, the edges of the device are the limit.
            QRegion clip = systemClip().isEmpty() ? QRegion(QRect(QPoint(0, 0), recorder_->size_))
                                                  : systemClip();
            if (painter()->hasClipping()) {
                // The painter's own clip is in logical coordinates and has to be mapped before it
                // can be intersected with the system clip.
                clip &= to_device.map(painter()->clipRegion());
            }
            recorder_->runs.push_back({text, on_device, (clip & on_device).boundingRect()});
        }

    private:
        TextRecorder* recorder_;
    };

    QSize size_;
    // Mutable because paintEngine() is const but must hand out a pointer through which painting
    // changes the engine.
    mutable Engine engine_;
};

// The share of the pixels in the band `width` wide just outside `rect` whose colour differs
// by at least 3:1 between the two pictures.
double ChangedShare(const QImage& focused, const QImage& unfocused, const QRect& rect, int width) {
    // QRect's right() and bottom() are the last pixels inside, hence the <= in the loops. For a
    // 100 x 20 control and a width of 2, the outer rectangle is 104 x 24, which leaves 2496 - 2000
    // = 496 pixels in the band.
    const QRect outer = rect.adjusted(-width, -width, width, width);
    int band = 0;
    int changed = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            // Skips the control itself and whatever part of the band falls outside the picture;
            // skipped pixels count neither for nor against.
            if (rect.contains(x, y) || !focused.rect().contains(x, y)) {
                continue;
            }
            ++band;
            if (platform::ContrastRatio(focused.pixelColor(x, y), unfocused.pixelColor(x, y)) >=
                3.0) {
                ++changed;
            }
        }
    }
    // An empty band gives 0, so a control with no visible surroundings fails the callers'
    // threshold instead of passing unexamined.
    return band ? static_cast<double>(changed) / band : 0;
}

// One window under test, made after the appearance is applied, with the controls that take
// the focus and those that draw a boundary.
struct WindowUnderTest {
    // The shared_ptr<void> remembers how to destroy the real object, so fixtures and forms of
    // different types fit in one struct. The raw pointers below are valid only as long as a copy
    // of it lives.
    std::shared_ptr<void> keep;  // whatever holds the window
    QWidget* window = nullptr;
    QList<QWidget*> focusable;
    QList<QWidget*> bounded;
};

using WindowMaker = std::function<WindowUnderTest()>;

// A missing name, or one that belongs to a control of another type, ends the whole test program,
// so callers can use the result without a null check.
template <typename T>
T* Child(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no control %s", name);
    }
    return found;
}

QList<QWidget*> Children(QWidget* window, std::initializer_list<const char*> names) {
    QList<QWidget*> found;
    for (const char* name : names) {
        found << Child<QWidget>(window, name);
    }
    return found;
}

WindowUnderTest MainWindowUnderTest() {
    using namespace main_window_test;
    auto main = std::make_shared<MainWindow>(
        FileOf({Entry("LES NEGRESSES VERTES", "FAMILLE NOMBREUSE", "1991", '1')}));
    QWidget* window = &main->form();
    const QList<QWidget*> controls = Children(
        window, {"ComboBox1", "ComboBox3", "Edit2", "ComboBox2", "Button1", "Button2", "Button3"});
    return {main, window, controls, controls};
}

WindowUnderTest SearchViewUnderTest() {
    using namespace search_view_test;
    auto view = std::make_shared<SearchView>(1991);
    view->Open(
        Catalogue({Line("LES NEGRESSES VERTES", "FAMILLE NOMBREUSE", "1991", "1"),
                   Line("MANO NEGRA", "PUTA'S FEVER", "1989", "3"),
                   Line("WWWWWWWWWWWWWWWWWWWW", "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", "1990", "5")}));
    // The search fills the grid, so that its cells are among the texts painted. The row of W and
    // M, some of the widest capitals, puts the most strain on the column widths.
    view->SearchAll();
    QWidget* window = view->form.get();
    const QList<QWidget*> controls = Children(
        window,
        {"ComboBox1", "ComboBox3", "ListBox3", "Button1", "Button3", "Button2", "StringGrid1"});
    return {view, window, controls, controls};
}

// Shows and activates the form because a widget becomes QApplication::focusWidget() only in the
// active window. A failed activation is only a warning here; the focus checks then fail in the
// test itself.
template <typename Form>
WindowUnderTest InformationWindowUnderTest(std::initializer_list<const char*> controls) {
    auto form = std::make_shared<Form>();
    form->show();
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitForWindowActive(form.get())) {
        qWarning("the window did not become active");
    }
    const QList<QWidget*> found = Children(form.get(), controls);
    return {form, form.get(), found, found};
}

WindowUnderTest BoxUnderTest() {
    auto box = std::make_shared<platform::MessageDialog>(
        QStringLiteral("Confirmation"), QStyle::SP_MessageBoxQuestion,
        QStringLiteral("Suppression de \nLES NEGRESSES VERTES FAMILLE NOMBREUSE"),
        std::vector<platform::MessageDialog::Button>{
            {QStringLiteral("&Oui"), platform::Answer::Yes},
            {QStringLiteral("&Non"), platform::Answer::No}},
        0, 1);
    box->show();
    QApplication::setActiveWindow(box.get());
    if (!QTest::qWaitForWindowActive(box.get())) {
        qWarning("the box did not become active");
    }
    const QList<QWidget*> buttons{box->ButtonAt(0), box->ButtonAt(1)};
    return {box, box.get(), buttons, buttons};
}

// Every window, made under each appearance.
void AddRows() {
    QTest::addColumn<platform::Appearance>("appearance");
    QTest::addColumn<WindowMaker>("make");
    const std::pair<const char*, platform::Appearance> appearances[] = {
        {"default", {}},
        {"dark", {true, false, 1.0}},
        {"high-contrast", {false, true, 1.0}},
        {"high-contrast-dark", {true, true, 1.0}},
        {"text-2x", {false, false, 2.0}},
    };
    const std::pair<const char*, WindowMaker> windows[] = {
        {"main", MainWindowUnderTest},
        {"search", SearchViewUnderTest},
        {"version", [] { return InformationWindowUnderTest<TForm3>({"ListBox1"}); }},
        {"about", [] { return InformationWindowUnderTest<TForm2>({}); }},
        {"box", BoxUnderTest},
    };
    for (const auto& [window_name, make] : windows) {
        for (const auto& [appearance_name, appearance] : appearances) {
            QTest::addRow("%s/%s", window_name, appearance_name) << appearance << make;
        }
    }
}

}  // namespace

// The macro specialises a Qt template, so it has to stand at global scope, after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(WindowMaker)

class AppearanceTest : public QObject {
    Q_OBJECT

private slots:
    void focusIsVisible_data() { AddRows(); }
    void focusIsVisible() {
        QFETCH(platform::Appearance, appearance);
        QFETCH(WindowMaker, make);
        platform::ApplyAppearance(*qApp, appearance);
        const WindowUnderTest under = make();
        for (QWidget* control : under.focusable) {
            control->setFocus(Qt::TabFocusReason);
            // Waits for the focus to arrive before the picture is taken. A control with a focus
            // proxy passes the focus on, so the proxy is the widget to expect.
            QTRY_COMPARE(QApplication::focusWidget(),
                         control->focusProxy() ? control->focusProxy() : control);
            const QImage focused = under.window->grab().toImage();
            control->clearFocus();
            QTRY_COMPARE(QApplication::focusWidget(), nullptr);
            const QImage unfocused = under.window->grab().toImage();
            // The rectangle is in window coordinates and is used directly on the picture's pixels,
            // which fits only while the device pixel ratio is 1.
            const QRect rect(control->mapTo(under.window, QPoint(0, 0)), control->size());
            const double share = ChangedShare(focused, unfocused, rect, 2);
            // Up to 5% of the band may stay below 3:1. Of the 496 pixels around a 100 x 20
            // control, at least 472 must change.
            QVERIFY2(share >= 0.95, qPrintable(QStringLiteral("%1: %2 of the band changed")
                                                   .arg(control->objectName())
                                                   .arg(share)));
        }
    }

    // The year list's current row, which Ctrl with an arrow moves without selecting, is
    // marked apart from the selection.
    void currentRowIsVisible_data() {
        QTest::addColumn<platform::Appearance>("appearance");
        QTest::newRow("default") << platform::Appearance{};
        QTest::newRow("dark") << platform::Appearance{true, false, 1.0};
        QTest::newRow("high-contrast") << platform::Appearance{false, true, 1.0};
        QTest::newRow("high-contrast-dark") << platform::Appearance{true, true, 1.0};
        QTest::newRow("text-2x") << platform::Appearance{false, false, 2.0};
    }
    void currentRowIsVisible() {
        QFETCH(platform::Appearance, appearance);
        platform::ApplyAppearance(*qApp, appearance);
        const WindowUnderTest under = SearchViewUnderTest();
        auto* years = Child<QListView>(under.window, "ListBox3");
        years->setFocus(Qt::TabFocusReason);
        for (const bool selected : {true, false}) {
            // On the selected "Toutes", then on the unselected 1950.
            const QModelIndex row = years->currentIndex();
            QCOMPARE(years->selectionModel()->isSelected(row), selected);
            // visualRect is relative to the viewport, not to the list with its frame, so the
            // mapping starts from the viewport. The place is worked out before the key press,
            // while the row is still the current one.
            const QRect rect(
                years->viewport()->mapTo(under.window, years->visualRect(row).topLeft()),
                years->visualRect(row).size());
            const QImage marked = under.window->grab().toImage();
            QTest::keyClick(years, Qt::Key_Down, Qt::ControlModifier);
            // The row left behind must keep its selection state; otherwise the difference between
            // the pictures would come from the selection colour and not from the mark of the
            // current row.
            QCOMPARE(years->selectionModel()->isSelected(row), selected);
            const QImage unmarked = under.window->grab().toImage();
            // ChangedShare looks outside the rectangle it is given, so the row is shrunk by 2
            // first: the band is then the outermost 2 pixels inside the row, where neighbouring
            // rows do not reach.
            const double share = ChangedShare(marked, unmarked, rect.adjusted(2, 2, -2, -2), 2);
            QVERIFY2(share >= 0.95, qPrintable(QString::number(share)));
        }
    }

    void boundariesStandOut_data() { AddRows(); }
    void boundariesStandOut() {
        QFETCH(platform::Appearance, appearance);
        QFETCH(WindowMaker, make);
        platform::ApplyAppearance(*qApp, appearance);
        const WindowUnderTest under = make();
        // With the focus left on a control, the focus mark around it would be sampled as the
        // window's background.
        if (QApplication::focusWidget()) {
            QApplication::focusWidget()->clearFocus();
        }
        const QImage picture = under.window->grab().toImage();
        for (QWidget* control : under.bounded) {
            const QRect rect(control->mapTo(under.window, QPoint(0, 0)), control->size());
            // One pair of pixels is compared per control, at half its height on the left side. For
            // a control at 20,30 that is 25 high, these are 20,42 and 19,42. The control must not
            // touch the window's left edge, or there is no pixel beside it.
            const int y = rect.center().y();
            const QColor edge = picture.pixelColor(rect.left(), y);
            const QColor outside = picture.pixelColor(rect.left() - 1, y);
            QVERIFY2(platform::ContrastRatio(edge, outside) >= 3.0,
                     qPrintable(QStringLiteral("%1: %2 against %3")
                                    .arg(control->objectName(), edge.name(), outside.name())));
        }
    }

    void textIsWhole_data() { AddRows(); }
    void textIsWhole() {
        QFETCH(platform::Appearance, appearance);
        QFETCH(WindowMaker, make);
        platform::ApplyAppearance(*qApp, appearance);
        const WindowUnderTest under = make();
        // The recorder is as large as the window and rendering starts at its origin, so recorded
        // positions are also window positions; the childAt lookup below depends on this.
        TextRecorder recorder(under.window->size());
        under.window->render(&recorder);
        // Without this check, a window whose text never reached the recorder would pass with
        // nothing examined.
        QVERIFY(!recorder.runs.empty());
        for (const TextRun& run : recorder.runs) {
            // A list or a grid may show its last row in part: only its width must be whole.
            QWidget* at = under.window->childAt(run.ink.center());
            bool scrolled = false;
            // Climbs from the widget under the middle of the ink to the window. Text in a list or
            // grid is painted on the viewport, whose parent is the scroll area, so the test has to
            // look at ancestors too. Text painted by the window itself has no child there and
            // counts as not scrolled.
            for (QWidget* w = at; w && w != under.window; w = w->parentWidget()) {
                scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(w);
            }
            // Ink over the pixels 10 to 59 under a clip that ends at 54 has a shown right of 54,
            // which is less than 59, so the run counts as cut. An empty `shown` has its right edge
            // at -1 and fails as well.
            const bool whole_width =
                run.shown.left() <= run.ink.left() && run.shown.right() >= run.ink.right();
            const bool whole_height =
                run.shown.top() <= run.ink.top() && run.shown.bottom() >= run.ink.bottom();
            // Elided text is shortened before it is painted, so its ink fits and the rectangles
            // alone would not reveal the loss. The ellipsis character gives it away; three
            // separate full stops are not matched.
            QVERIFY2(!run.text.contains(QChar(0x2026)), qPrintable(run.text));
            QVERIFY2(whole_width && (whole_height || scrolled),
                     qPrintable(QStringLiteral("\"%1\": ink %2,%3 %4x%5, shown %6,%7 %8x%9")
                                    .arg(run.text)
                                    .arg(run.ink.x())
                                    .arg(run.ink.y())
                                    .arg(run.ink.width())
                                    .arg(run.ink.height())
                                    .arg(run.shown.x())
                                    .arg(run.shown.y())
                                    .arg(run.shown.width())
                                    .arg(run.shown.height())));
        }
    }

    void windowIsOnTheScreen_data() { AddRows(); }
    void windowIsOnTheScreen() {
        QFETCH(platform::Appearance, appearance);
        QFETCH(WindowMaker, make);
        platform::ApplyAppearance(*qApp, appearance);
        const WindowUnderTest under = make();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // frameGeometry takes in the title bar and borders, and the available geometry leaves out
        // areas such as a task bar, so the whole frame must fit in the usable part of the screen.
        QVERIFY2(screen.contains(under.window->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                .arg(under.window->frameGeometry().width())
                                .arg(under.window->frameGeometry().height())
                                .arg(under.window->x())
                                .arg(under.window->y())));
    }
};

// Creates the QApplication that the widgets and the qApp passed to ApplyAppearance need, then runs
// each test slot once per data row.
QTEST_MAIN(AppearanceTest)
#include "appearance_test.moc"

// What each window's title bar offers, and that a window manager or a title bar drawn by Qt
// that offers more anyway (Qt's own title bars on Wayland draw minimize, maximize and close on
// every window) cannot take a window into a state it does not have: the main window
// minimizes but never maximizes; the search view, the version window, the about window and
// the boxes do neither; only the about window has no close button and no window menu.
#include <QtTest>
#include <functional>
#include <memory>

#include "platform/message_dialog.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

namespace {

using WindowMaker = std::function<std::shared_ptr<QWidget>()>;

std::shared_ptr<QWidget> Box() {
    return std::make_shared<platform::MessageDialog>(
        QStringLiteral("Avertissement"), QStyle::SP_MessageBoxWarning,
        QStringLiteral("Attention, pas de titre ..."),
        std::vector<platform::MessageDialog::Button>{{QStringLiteral("&OK"), platform::Answer::Ok}},
        0, 0);
}

}  // namespace

Q_DECLARE_METATYPE(WindowMaker)

class TitleBarsTest : public QObject {
    Q_OBJECT

private slots:
    void offerWhatTheWindowCanDo_data() {
        QTest::addColumn<WindowMaker>("make");
        QTest::addColumn<bool>("minimizes");
        QTest::addColumn<bool>("closes");
        QTest::newRow("main") << WindowMaker([] {
            auto main = std::make_shared<main_window_test::MainWindow>();
            return std::shared_ptr<QWidget>(main, &main->form());
        }) << true << true;
        QTest::newRow("search") << WindowMaker([] { return std::make_shared<TForm4>(); }) << false
                                << true;
        QTest::newRow("version") << WindowMaker([] { return std::make_shared<TForm3>(); }) << false
                                 << true;
        QTest::newRow("about") << WindowMaker([] { return std::make_shared<TForm2>(); }) << false
                               << false;
        QTest::newRow("box") << WindowMaker(Box) << false << true;
    }
    void offerWhatTheWindowCanDo() {
        QFETCH(WindowMaker, make);
        QFETCH(bool, minimizes);
        QFETCH(bool, closes);
        const std::shared_ptr<QWidget> window = make();
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), minimizes);
        QCOMPARE(flags.testFlag(Qt::WindowCloseButtonHint), closes);
        QCOMPARE(flags.testFlag(Qt::WindowSystemMenuHint), closes);

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        const QRect before = window->geometry();
        window->setWindowState(Qt::WindowMaximized);
        QTRY_COMPARE(window->windowState(), Qt::WindowNoState);
        QCOMPARE(window->geometry(), before);
        window->setWindowState(Qt::WindowMinimized);
        if (minimizes) {
            QTest::qWait(20);
            QVERIFY(window->isMinimized());
        } else {
            QTRY_VERIFY(!window->isMinimized());
        }
    }
};

QTEST_MAIN(TitleBarsTest)
#include "title_bars_test.moc"

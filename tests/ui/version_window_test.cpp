// The version window "Infos sur les versions": its layout and icon, the seven lines all in
// view, single selection that nothing can edit, the close request and Escape, and the
// selected line and the place kept across a close and a reopening.
#include <QAbstractItemModel>
#include <QApplication>
#include <QIcon>
#include <QListView>
#include <QScrollBar>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "platform/layout_scale.h"
#include "tests/support/modal_window.h"
#include "tests/ui/control_table_check.h"
#include "ui/Unit3.h"

namespace {

// Scales a design position the way the size and row height checks below do, so the expected values
// follow the scale in force instead of fixed pixels.
QPoint At(int x, int y) {
    return platform::WindowScale().Point(x, y);
}

}  // namespace

// QtTest runs init before and cleanup after each test function and each data row, so every case
// starts from a newly built window and no selection or position carries over.
class VersionWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before init builds the first window. carriesTheApplicationIcon compares the
    // window's icon with the one set here.
    void initTestCase() { QApplication::setWindowIcon(QIcon(QStringLiteral(":/phonodex.ico"))); }

    // The list is found by its object name; when it is missing, the failure here keeps QtTest from
    // running the test body on a null pointer.
    void init() {
        form_ = std::make_unique<TForm3>();
        list_ = form_->findChild<QListView*>("ListBox1");
        QVERIFY(list_);
    }
    // The list goes with its window, so list_ is stale from here until the next init.
    void cleanup() { form_.reset(); }

    void window() {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Infos sur les versions"));
        QCOMPARE(form_->pos(), At(229, 164));
        const QSize client = platform::WindowScale().Size(266, 144);
        // Equal minimum and maximum sizes are what fix the window's size.
        QCOMPARE(form_->minimumSize(), client);
        QCOMPARE(form_->maximumSize(), client);
        QCOMPARE(form_->toolTip(), QStringLiteral("Des informations sur las versions"));
        QCOMPARE(form_->palette().color(QPalette::Window),
                 form_->palette().color(QPalette::Button));
        const Qt::WindowFlags flags = form_->windowFlags();
        // On failure the message is the flag's value in hexadecimal, for example 1000 for
        // WindowTitleHint.
        for (Qt::WindowType present : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint}) {
            QVERIFY2(flags.testFlag(present), QByteArray::number(int(present), 16));
        }
        for (Qt::WindowType absent : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                      Qt::WindowContextHelpButtonHint}) {
            QVERIFY2(!flags.testFlag(absent), QByteArray::number(int(absent), 16));
        }

        // Each row of the design table must lead to the list itself, so a row for another control
        // would fail here.
        for (const TForm3::Control& design : TForm3::Controls()) {
            QCOMPARE(control_table_test::CheckedControl(form_.get(), design), list_);
        }
        QCOMPARE(list_->font().pixelSize(), 13);

        form_->show();
        // QApplication::focusWidget() reports a widget only while a window of the application is
        // active, so the focus check needs activation, not just exposure.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // Checked a second time because showing the window could have moved or resized it.
        QCOMPARE(form_->pos(), At(229, 164));
        QCOMPARE(form_->size(), client);
        QCOMPARE(QApplication::focusWidget(), list_);
    }

    void carriesTheApplicationIcon() {
        const QIcon application = QApplication::windowIcon();
        QVERIFY(!application.isNull());
        // QIcon does not enlarge its images, so a full 32 by 32 result shows that the icon holds
        // one at least that large.
        QCOMPARE(application.pixmap(32, 32).size(), QSize(32, 32));
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // Copies of a QIcon share their cache key, so equal keys mean the very same icon, not one
        // that looks alike. The native window of the next check exists only once the window has
        // been shown.
        QCOMPARE(form_->windowIcon().cacheKey(), application.cacheKey());
        QCOMPARE(form_->windowHandle()->icon().cacheKey(), application.cacheKey());
    }

    void sevenLinesAllInView() {
        const QAbstractItemModel* model = list_->model();
        QCOMPARE(model->rowCount(), 7);
        const auto line = [&](int row) { return model->index(row, 0).data().toString(); };
        QCOMPARE(line(0), QStringLiteral("Version 1.x"));
        QVERIFY(!line(1).isEmpty());
        QVERIFY(line(2).endsWith(','));
        QVERIFY(line(2).contains(QStringLiteral("  ")));
        QCOMPARE(line(3), QStringLiteral("c'est plus marrant ..."));
        QCOMPARE(line(4), QString());
        QCOMPARE(line(5), QStringLiteral("Version 2.0a"));
        QVERIFY(!line(6).isEmpty());

        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        const int row_height = platform::WindowScale()(16);
        // The tops are multiples of the height already scaled, so rounding enters once and rows
        // may neither overlap nor leave gaps. With a row height of 16, row 6 must start at 96.
        for (int row = 0; row < 7; ++row) {
            QVERIFY2(line(row).size() <= 36, qPrintable(line(row)));
            const QRect rect = list_->visualRect(model->index(row, 0));
            QCOMPARE(rect.height(), row_height);
            QCOMPARE(rect.top(), row * row_height);
            QVERIFY2(list_->viewport()->rect().contains(rect), qPrintable(line(row)));
            // A text wider than its row would be cut off even though the row itself lies in view.
            QVERIFY2(list_->fontMetrics().horizontalAdvance(line(row)) <= rect.width(),
                     qPrintable(line(row)));
        }
        QCOMPARE(list_->verticalScrollBar()->maximum(), 0);
        QCOMPARE(list_->horizontalScrollBar()->maximum(), 0);
    }

    void oneLineSelected_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("plain click") << Qt::KeyboardModifiers();
        QTest::newRow("Ctrl+click") << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Shift+click") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }

    // The modifiers tell single selection from the other modes: after row 1, an extended selection
    // would give rows 1 and 5 for Ctrl+click and rows 1 to 5 for Shift+click, where only 5 is
    // accepted.
    void oneLineSelected() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        ClickRow(1);
        ClickRow(5, modifiers);
        QCOMPARE(SelectedRows(), QList<int>{5});
    }

    void linesCannotBeEdited() {
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        const QModelIndex index = list_->model()->index(0, 0);
        QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {},
                           list_->visualRect(index).center());
        // The keys go to whichever widget has the focus, since an opened editor would take it;
        // Return would then commit "zz" and change the line compared below. F2, the usual edit
        // key, gets the same trial.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zz"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(list_, Qt::Key_F2);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zz"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), list_);  // no editor was opened
        QCOMPARE(index.data().toString(), QStringLiteral("Version 1.x"));
        QCOMPARE(list_->model()->rowCount(), 7);
    }

    // QDialog rejects itself on Escape by default; this window must stay open.
    void escapeDoesNotClose() {
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QTest::keyClick(list_, Qt::Key_Escape);
        QVERIFY(form_->isVisible());
    }

    void closeRequestEndsTheModalShowing() {
        bool requested = false;
        // Registered before ShowModal, which does not return until the window is closed; the
        // callback makes the close request from inside that showing.
        testing_support::WhenModalShown(
            [&](QWidget*) {
                if (QTest::qWaitForWindowExposed(form_.get())) {
                    requested = form_->close();
                }
            },
            form_.get());
        const testing_support::ModalRescue rescue;  // should the close request fail
        QCOMPARE(form_->ShowModal(), int(QDialog::Rejected));
        QVERIFY(requested);
        QVERIFY(!rescue.Fired());
        QVERIFY(!form_->isVisible());
    }

    void selectionAndPlaceKeptAcrossReopening() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        ClickRow(2);
        // The offset leads away from the design position, so a reopening that put the window back
        // there would fail.
        const QPoint moved = At(229, 164) + QPoint(-50, 60);
        form_->move(moved);
        QVERIFY(form_->close());
        QVERIFY(!form_->isVisible());

        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QCOMPARE(form_->pos(), moved);
        QCOMPARE(SelectedRows(), QList<int>{2});
        QCOMPARE(list_->currentIndex().row(), 2);
        QCOMPARE(list_->model()->rowCount(), 7);
    }

    void minimizedByTheWindowManagerComesBack() {
        // It has no minimize button; where a window manager offers one anyway, a modal window
        // out of sight would leave nothing on the screen that takes input.
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->showMinimized();
        // The window system reports state changes through events, so the check is retried while
        // the event loop runs.
        QTRY_VERIFY(!form_->isMinimized());
        QVERIFY(form_->isVisible());
    }

private:
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // list's frame.
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        const QRect rect = list_->visualRect(list_->model()->index(row, 0));
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    // Gives one number per selected index, in no promised order; the callers compare with a single
    // row, where order does not matter.
    QList<int> SelectedRows() const {
        QList<int> rows;
        for (const QModelIndex& index : list_->selectionModel()->selectedIndexes()) {
            rows.append(index.row());
        }
        return rows;
    }

    std::unique_ptr<TForm3> form_;
    // Owned by the window in form_ and looked up again by each init.
    QListView* list_ = nullptr;
};

QTEST_MAIN(VersionWindowTest)
#include "version_window_test.moc"

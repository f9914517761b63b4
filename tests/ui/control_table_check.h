// A window's controls against the window's own table of controls (Controls()): one data row
// per control, the checks that every row promises (its place and size, its hint, its caption,
// inside the client area), and the Tab order that the rows give.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QtTest>
#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "platform/layout_scale.h"

namespace control_table_test {

// One data row per control of the table, tagged with its name, in the column "row" that
// holds its index in the table.
template <typename Row>
void AddRows(std::span<const Row> rows) {
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QTest::newRow(rows[i].name) << static_cast<int>(i);
    }
}

// The control of `row` on `client`, after checking that it is there, a child of `client`,
// at the row's scaled place and size (sized to its text for a width of 0) and wholly inside
// the client area, with the row's hint (none: the window's) and its caption: the text of a
// label or a button, the current item of a combo box. Null when a check failed.
template <typename Row>
QWidget* CheckedControl(QWidget* client, const Row& row) {
    auto* control = client->findChild<QWidget*>(QString::fromLatin1(row.name));
    [&] {
        QVERIFY2(control, row.name);
        QCOMPARE(control->parentWidget(), client);
        const platform::LayoutScale& scale = platform::WindowScale();
        QCOMPARE(control->pos(), scale.Point(row.left, row.top));
        QCOMPARE(control->size(),
                 row.width == 0 ? control->sizeHint() : scale.Size(row.width, row.height));
        QVERIFY2(client->rect().contains(control->geometry()), row.name);
        QCOMPARE(control->toolTip(), row.hint);
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            QCOMPARE(label->text(), row.caption);
        } else if (const auto* button = qobject_cast<const QPushButton*>(control)) {
            QCOMPARE(button->text(), row.caption);
        } else if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
            QCOMPARE(combo->currentText(), row.caption);
        }
    }();
    return QTest::currentTestFailed() ? nullptr : control;
}

// The names of the controls that take the focus, in the Tab order of the rows.
template <typename Row>
QStringList TabOrder(std::span<const Row> rows) {
    std::vector<std::pair<int, QString>> focused;
    for (const Row& row : rows) {
        if (row.tab >= 0) {
            focused.emplace_back(row.tab, QString::fromLatin1(row.name));
        }
    }
    std::stable_sort(focused.begin(), focused.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList names;
    for (const auto& [place, name] : focused) {
        names << name;
    }
    return names;
}

}  // namespace control_table_test

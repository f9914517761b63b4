// A window's controls as one table, the way every window makes them: one row per control,
// with the window's member that keeps it, its name, its kind, its place and size in pixels of
// the client area before scaling, its place in the Tab order, its caption and its hint.
// MakeControls makes the controls of a table; each window publishes its table (Controls()),
// which its layout test reads.
#pragma once

#include <QString>
#include <QWidget>
#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/hints.h"
#include "platform/layout_scale.h"
#include "ui/controls.h"

namespace ui {

// One row of the table of the window `Form`, whose controls are of the kinds `Kind` and are
// kept in members of the widget types `Widgets`.
template <typename Form, typename Kind, typename... Widgets>
struct ControlRow {
    std::variant<Widgets * Form::*...> member;
    const char* name;
    Kind kind;
    int left;
    int top;
    int width;  // 0: sized to its text
    int height;
    int tab;          // the place in the Tab order, lowest first; -1: takes no focus
    QString caption;  // of a label or a button; of a pick list, its first item
    QString hint;     // empty: the window's
};

// Makes the controls of `rows` in row order, so that a later row is drawn over an earlier
// one: each control is `make(row)`, the control of the row's kind on the window's client
// area, named and with its caption. Keeps each in its member of `form` (of the member's own
// type), places it (scaled; a width of 0 sizes it to its text), gives it its hint, and puts
// the controls that take the focus in the Tab order of their rows. Raises nothing.
template <typename Form, typename Row, typename Make>
void MakeControls(Form& form, std::span<const Row> rows, Make make) {
    std::vector<std::pair<int, QWidget*>> tab_order;
    for (const Row& row : rows) {
        QWidget* control = make(row);
        std::visit(
            [&form, control](auto member) {
                using Widget =
                    std::remove_pointer_t<std::remove_reference_t<decltype(form.*member)>>;
                form.*member = qobject_cast<Widget*>(control);
                Q_ASSERT(form.*member);
            },
            row.member);
        if (row.width == 0) {
            control->move(platform::WindowScale().Point(row.left, row.top));
            control->adjustSize();
        } else {
            platform::Place(control, row.left, row.top, row.width, row.height);
        }
        if (!row.hint.isEmpty()) {
            platform::SetHint(control, row.hint);
        }
        if (row.tab >= 0) {
            tab_order.emplace_back(row.tab, control);
        }
    }
    std::stable_sort(tab_order.begin(), tab_order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QWidget*> controls;
    for (const auto& [place, control] : tab_order) {
        controls.push_back(control);
    }
    SetTabOrder(controls);
}

}  // namespace ui

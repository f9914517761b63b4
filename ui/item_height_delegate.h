// An item delegate that gives every item of a list the same height in pixels, whatever its
// text; the width and the painting stay the standard delegate's.
#pragma once

#include <QStyledItemDelegate>

namespace ui {

class ItemHeightDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ItemHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), height_(height) {}

    // The standard size of the item with the fixed height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int height_;
};

}  // namespace ui

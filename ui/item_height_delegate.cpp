/*
 * Asks the standard delegate for the item's size and overwrites only the height.
 */
#include "ui/item_height_delegate.h"

namespace ui {

QSize ItemHeightDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(height_);
    return size;
}

}  // namespace ui

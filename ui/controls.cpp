#include "ui/controls.h"

#include <QPushButton>

namespace ui {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(true);
    return button;
}

QString CountCaption() {
    return QStringLiteral("Nombre de titres : ");
}

QString CountCaption(std::size_t count) {
    return CountCaption() + QString::number(count);
}

}  // namespace ui

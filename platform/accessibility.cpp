#include "platform/accessibility.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace platform {

void LabelField(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    field->setAccessibleName(label->text());
    // The edit part takes the focus with its combo box and is read on its own as a text.
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit()) {
        combo->lineEdit()->setAccessibleName(label->text());
    }
}

}  // namespace platform

// What a screen reader reads of a field beyond its own texts: the label beside it. Over
// AT-SPI, Qt names a combo box after its current text whatever name it is given, so a screen
// reader speaks a combo box by its label relation (the label's buddy); every other control
// is spoken by its accessible name. A field labelled here carries both.
#pragma once

class QLabel;
class QWidget;

namespace platform {

// Makes `label` the label of `field`: the label's buddy, and the label's text the accessible
// name of the field and, for an editable combo box, of its edit part. Raises nothing.
void LabelField(QLabel* label, QWidget* field);

}  // namespace platform

#include "Unit4.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
    setObjectName("Form4");
    setWindowTitle("Visualisation");
}

int TForm4::ShowModal() { return exec(); }

void TForm4::PrepareOpening(const catalogue::CatalogueList&) {}

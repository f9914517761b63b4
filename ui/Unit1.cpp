#include "Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "catalogue_file.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Form1");
    setWindowTitle("Phonodex ...");
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    current_entry_.clear();
    catalogue::LoadCatalogue(catalogue_);
}

void TForm1::FormDestroy() { catalogue::SaveCatalogue(catalogue_); }

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing the main window is never refused; it ends the event loop.
    event->accept();
    QCoreApplication::exit(0);
}

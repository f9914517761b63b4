// The main window: the catalogue list, the selection cascade of artist and album, and the
// add, modify and delete commands. It loads the catalogue when it is created and saves it
// when it is destroyed.
#pragma once

#include <QMainWindow>

#include "catalogue_list.h"

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Creation hook: the current entry is emptied and the catalogue loaded. Raises
    // FileError when the file cannot be read.
    void FormCreate();
    // Destruction hook: the catalogue is saved. Raises FileError when it cannot be written.
    void FormDestroy();

    const catalogue::CatalogueList& Catalogue() const { return catalogue_; }
    const catalogue::Text& CurrentEntry() const { return current_entry_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    catalogue::CatalogueList catalogue_;
    catalogue::Text current_entry_;
};

extern TForm1* Form1;

// The search view: criteria, accumulated results and the result grid.
#pragma once

#include <QDialog>

#include "catalogue_list.h"

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    // The opening steps before the view is shown: a fresh copy of the catalogue, the
    // criteria filled and reset. Raises ListIndexError as the opening would.
    void PrepareOpening(const catalogue::CatalogueList& catalogue);

    // Shows the window modally; returns when it is closed.
    int ShowModal();
};

extern TForm4* Form4;

// Phonodex: the catalogue of a music collection, kept in liste_cd.txt in the current
// directory.
#include "app/application.h"

int main(int argc, char** argv) {
    return app::Main(argc, argv);
}

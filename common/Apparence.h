// The suite's one look, shared by the three programs' forms: their orange,
// its light shade and their raised panels.
#pragma once

#include <QColor>

class QFrame;

namespace commun {

// The forms' orange (the system's colour value 33023).
QColor Orange();
// Its light shade, behind every other row of a list (8438015).
QColor Orange_Clair();

// A raised panel: the windows' are 4 pixels thick, the question dialogs'
// a single one.
void Cadre_Releve(QFrame* f, int epaisseur = 4);

} // namespace commun

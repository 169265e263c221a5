/*
 * Builds the shared orange shades from RGB parts and gives a QFrame its raised panel style.
 */
#include "Apparence.h"

#include <QFrame>

namespace commun {

QColor Orange()
{
    return QColor(255, 128, 0);
}

QColor Orange_Clair()
{
    return QColor(255, 192, 128);
}

void Cadre_Releve(QFrame* f, int epaisseur)
{
    f->setFrameStyle(QFrame::Panel | QFrame::Raised);
    f->setLineWidth(epaisseur);
}

} // namespace commun

// The viewer's picture: a sheet with a pen and a red seal. It is the
// window's Image1 and, written as ZK.ico, the icon of .tvs files.
#pragma once

#include <QImage>
#include <QString>

namespace visualiseur {

QImage Icone_Image(int taille);
// Writes the icon, 48 pixels wide, as an .ico file; false on failure.
bool Icone_Ecrit(const QString& chemin);

} // namespace visualiseur

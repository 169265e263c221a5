/*
 * Draws the viewer's picture as vector shapes on a 32 by 32 grid and, for the icon file, saves a
 * 48 pixel rendering of that drawing.
 */
#include "Icone.h"

#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

namespace visualiseur {

QImage Icone_Image(int taille)
{
    QImage image(taille, taille, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates and pen widths below are in grid units: at taille 48 the factor is 1.5, so a pen
    // of width 1 covers 1.5 pixels. Later shapes cover earlier ones, so the drawing order matters.
    p.scale(taille / 32.0, taille / 32.0);
    // The sheet, its corner folded.
    QPainterPath feuille;
    feuille.moveTo(5, 2);
    feuille.lineTo(20, 2);
    feuille.lineTo(26, 8);
    feuille.lineTo(26, 30);
    feuille.lineTo(5, 30);
    feuille.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawPath(feuille);
    p.setBrush(QColor(210, 210, 210));
    p.drawPolygon(QPolygonF({QPointF(20, 2), QPointF(20, 8), QPointF(26, 8)}));
    // Lines of text.
    p.setPen(QPen(QColor(120, 120, 160), 1));
    for (int y = 11; y <= 19; y += 4)
        p.drawLine(QPointF(8, y), QPointF(22, y));
    // The pen.
    p.setPen(QPen(QColor(30, 30, 120), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(29, 9), QPointF(16, 23));
    p.setPen(QPen(QColor(230, 190, 60), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 23), QPointF(14.5, 25));
    // The red seal.
    p.setPen(QPen(QColor(140, 0, 0), 1));
    p.setBrush(QColor(220, 20, 20));
    p.drawEllipse(QPointF(11, 24), 5.5, 5.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 150, 150), 1));
    p.drawEllipse(QPointF(11, 24), 3, 3);
    // Painting ends before the image is returned, so no painter is still active on what the caller
    // receives.
    p.end();
    return image;
}

bool Icone_Ecrit(const QString& chemin)
{
    // The format is named here, so the extension of chemin does not decide it.
    QImageWriter w(chemin, "ico");
    // The icon format holds one picture per write; the largest tells most.
    return w.write(Icone_Image(48).convertToFormat(QImage::Format_ARGB32));
}

} // namespace visualiseur

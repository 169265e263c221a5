// Page pictures: Windows BMP files read and written byte for byte, and the
// editor's own resampling to the 900-pixel reference width.
//
// The bytes written do not depend on Qt's BMP writer: a 24-bit picture (or
// a 1-bit one for a black-and-white page) with the 54-byte header, rows
// bottom-up, padded to 4 bytes. Reading goes through Qt's BMP decoder only
// (never another format), after checks of our own on the header: a
// picture cut short or larger than the cap is refused with a message.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace cerfa {

// The largest picture accepted, as decoded in memory (32 bits a pixel).
inline constexpr qint64 Plafond_Image = qint64(512) << 20;

// What a BMP file's headers say, checked against its length.
struct Bmp_Entete {
    qint64 taille = 0;    // bfSize, as the file header gives it
    qint64 donnees = 0;   // bfOffBits
    qint32 largeur = 0;
    qint32 hauteur = 0;   // |biHeight|
    int bits = 0;         // bits per pixel
    int compression = 0;  // 0 plain, 1/2 run-length, 3 bit fields
    qint64 fin = 0;       // where the pixel array ends (plain pictures); 0 when unknown
};
// Reads and checks the headers of a BMP file held in memory: "BM", a known
// info header, sizes above 0 and within Plafond_Image, and for plain
// pictures a pixel array that the bytes hold whole. Raises commun::Erreur
// with a French text otherwise. With longueur >= 0, bmp holds only the
// file's first bytes (its headers) and longueur is the file's length.
Bmp_Entete Bmp_Verifie(const QByteArray& bmp, qint64 longueur = -1);

// Stream_BitmapCharge: the picture of a BMP file held in memory. Pictures
// with a palette of more than two colours (4 and 8 bits) come back in 24
// bits (RGB32), since pages are drawn on; 1-bit pictures keep their form.
QImage Bmp_Lit(const QByteArray& bmp);

// Bmp_Lit over the BMP file at [debut, debut + longueur) of octets, which
// the caller gives up: the pages of it that the decoder has read go back
// to the system as it reads (they read as zeros afterwards), so that a
// large picture is never held twice whole while it is decoded.
QImage Bmp_Lit_Rendu(QByteArray& octets, qsizetype debut, qsizetype longueur);
// The picture of a BMP file (Fichier_Lit, then Bmp_Lit_Rendu).
QImage Bmp_Fichier_Lit(const QString& chemin);

// The BMP file of a picture: 1 bit per pixel with its two-colour palette
// for a black-and-white picture (Format_Mono / Format_MonoLSB), 24 bits
// otherwise. Resolution fields are 0.
QByteArray Bmp_Ecrit(const QImage& image);

// TailleBitmap: the picture resampled to nw × nh, 24 bits (Format_BGR888).
// Every destination pixel maps to source position (W·x/nw − 0.5,
// H·y/nh − 0.5); on a source pixel it is copied, otherwise it is the
// truncated inverse-distance mean of the 2 or 4 nearest pixels (equal
// neighbours give their own value). Raises for an empty or too large size.
QImage TailleBitmap(const QImage& source, int nw, int nh);

// The height a picture of w × h gets at width 900: Trunc(h / w × 900) in
// IEEE double (1240×1754 and 1800×2546 both give 1273).
int Hauteur_900(int w, int h);

// Opening a picture file (start-up, drops, template creation): reads and
// checks the BMP file, sets *ratio (height / width) and resamples to width
// 900 when the width differs. Raises commun::Erreur (cannot open, invalid
// picture, too large).
QImage Bitmap_Ouvre(const QString& chemin, double* ratio = nullptr);

} // namespace cerfa

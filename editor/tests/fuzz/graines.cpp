// Makes the seeds of the editor's fuzz targets, small pages of the kinds
// the tests use: "Data" and "Bmp" pages, a multi-page document, field
// sections with each line break, and BMP files of every header and pixel
// form the checks know.
//
//   cerfa_graines <folder>   (writes <folder>/crf, coordonnees, bmp)
#include "Plateforme.h"
#include "TAVBitmap.h"
#include "TAVStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

using namespace cerfa;

namespace {

// Root of the seed folders. main sets it from argv[1] before the first ecrit; left empty, the
// paths would start at "/".
QString g_dossier;

// Makes the subfolder if needed and replaces a file of the same name, so a second run over the
// same folder works. The first failure, a short write included, ends the program with status 1.
void ecrit(const char* sous, const char* nom, const QByteArray& octets)
{
    const QString dossier = g_dossier + QLatin1Char('/') + QLatin1String(sous);
    QDir().mkpath(dossier);
    QFile f(dossier + QLatin1Char('/') + QLatin1String(nom));
    if (!f.open(QIODevice::WriteOnly) || f.write(octets) != octets.size()) {
        std::fprintf(stderr, "cerfa_graines : impossible d'écrire %s\n", nom);
        std::exit(1);
    }
}

// Appends the low bytes of v, lowest first, and drops the rest: 0xFF0000 on three bytes gives 00
// 00 FF, the blue, green, red order of a palette entry. octets must not pass 4, the size of v.
void le(QByteArray& b, quint32 v, int octets)
{
    for (int i = 0; i < octets; ++i)
        b += char(v >> (8 * i));
}

// A BMP file made by hand: info is the info header's size (12, 40 or 108),
// rows the pixel bytes as stored (padded, or run-length), masks the bit
// fields (after a 40-byte header, or inside a 108-byte one).
QByteArray bmp(int w, int h, int bits, int compression, const QList<quint32>& palette,
               const QByteArray& rows, int info = 40, const QList<quint32>& masks = {})
{
    const int entree = info == 12 ? 3 : 4;
    // Masks after a 40-byte header push the pixels further; inside a 108-byte one, info already
    // counts them. Three masks and no palette give an offset of 14 + 40 + 12 = 66.
    const int apres = info == 40 ? int(masks.size()) * 4 : 0;
    const quint32 offset = 14 + info + apres + quint32(palette.size()) * entree;
    QByteArray b("BM");
    le(b, offset + quint32(rows.size()), 4);
    le(b, 0, 4);
    le(b, offset, 4);
    le(b, quint32(info), 4);
    if (info == 12) {
        le(b, quint32(w), 2);
        le(b, quint32(h), 2);
        le(b, 1, 2);
        le(b, quint32(bits), 2);
    } else {
        // A negative height keeps its two's complement bits: -2 is stored as FE FF FF FF and means
        // rows from top to bottom.
        le(b, quint32(w), 4);
        le(b, quint32(h), 4);
        le(b, 1, 2);
        le(b, quint32(bits), 2);
        le(b, quint32(compression), 4);
        le(b, quint32(rows.size()), 4);
        le(b, 2835, 4);
        le(b, 2835, 4);
        le(b, quint32(palette.size()), 4);
        le(b, 0, 4);
        if (info == 108) {
            for (int i = 0; i < 4; ++i)
                le(b, i < masks.size() ? masks[i] : 0, 4);
            // 56 bytes of the header are written by now, 40 of fields and 16 of masks; zeros fill
            // the other 52.
            b.append(108 - 56, '\0');
        } else {
            for (quint32 m : masks)
                le(b, m, 4);
        }
    }
    for (quint32 c : palette)
        le(b, c, entree);
    return b + rows;
}

// qRgb keeps the low 8 bits of each component, so wide pictures wrap round: at x = 30, y = 0 the
// red is 300 - 256 = 44.
QImage motif(int w, int h)
{
    QImage i(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            i.setPixel(x, y, qRgb(10 * x + y, 200 - x, 30 + 7 * y));
    return i;
}

// In this format setPixel takes a palette index, not a colour: 0 is black, where x + y is a
// multiple of 3. A width of 9 needs a second byte for its last pixel.
QImage mono(int w, int h)
{
    QImage i(w, h, QImage::Format_Mono);
    i.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            i.setPixel(x, y, (x + y) % 3 == 0 ? 0 : 1);
    return i;
}

// The same three fields as the hand-written section in main, with a negative position and one
// field that already has its text.
Section_Champs champs()
{
    Section_Champs s;
    s.Champs.push_back({60, 268, 380, QStringLiteral("Médecin CPS : Nom+Prénom"), QString()});
    s.Champs.push_back({120, 340, 250, QStringLiteral("Assuré : Nom"), QString()});
    s.Champs.push_back({-7, 5, 30, QStringLiteral("Date"), QStringLiteral("15/03/2012")});
    return s;
}

QByteArray sauveQt(const QImage& image)
{
    QByteArray b;
    QBuffer tampon(&b);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "BMP");
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Counted after the application is built, since Qt takes its own options, such as -platform,
    // out of argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage : cerfa_graines DOSSIER\n");
        return 2;
    }
    g_dossier = QString::fromLocal8Bit(argv[1]);

    // The literal is cut after \xE9 because the "d" that follows is a hexadecimal digit and would
    // join the escape.
    const QByteArray coordonnees("12#\r\n60#268#380#M\xE9" "decin CPS : Nom+Pr\xE9nom##\r\n"
                                 "120#340#250#Assur\xE9 : Nom##\r\n-7#5#30#Date#15/03/2012#\r\n");
    ecrit("coordonnees", "crlf.txt", coordonnees);
    ecrit("coordonnees", "lf.txt", "300#\n100#200#50#Date##\n480#418#360#Assur\xE9 : Pr\xE9nom#Jean#");
    ecrit("coordonnees", "cr.txt", "8#\r100#200#50#Adresse#1 rue des Lilas#\r\r");
    // The 18 bytes before the NUL are counted by hand, and the NUL is added as a char because a
    // plain literal would end there.
    ecrit("coordonnees", "nul.txt", QByteArray("12#\n1#2#3#Montant#", 18) + '\0' + "4#5#6#\n");

    const QByteArray donnees = Page_Code(Forme::Donnees, motif(3, 2), champs());
    const QByteArray page_bmp = Page_Code(Forme::Bmp, mono(9, 3));
    ecrit("crf", "donnees.crf", donnees);
    ecrit("crf", "bmp.crf", page_bmp);
    ecrit("crf", "vide.crf", Page_Code(Forme::Donnees, motif(2, 2)));
    ecrit("crf", "large900.crf", Page_Code(Forme::Donnees, motif(900, 2), champs()));
    ecrit("crf", "multi.crf", Multi_Assemble({donnees, page_bmp, Page_Code(Forme::Donnees, mono(4, 4))}));

    // Bottom row first: 04 05 is four pixels of colour 5, 00 00 ends the row, 00 03 announces
    // three literal pixels 1, 2, 3 and a padding byte, 01 04 adds one pixel, and 00 01 ends the
    // picture.
    const QByteArray rle8 = bmp(4, 2, 8, 1, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080},
                                QByteArray::fromHex("04050000000301020300010400000001"));
    // Here a run alternates two colours: 04 12 gives 1, 2, 1, 2.
    const QByteArray rle4 = bmp(4, 2, 4, 2, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
                                QByteArray::fromHex("0412000004340001"));
    ecrit("crf", "rle.crf", Zlib_Compresse(rle8));
    ecrit("crf", "construit.crf",
          Zlib_Compresse(QByteArray(Marqueur_Image) + rle4 + Marqueur_Champs + coordonnees));

    ecrit("bmp", "24.bmp", Bmp_Ecrit(motif(5, 3)));
    ecrit("bmp", "1.bmp", Bmp_Ecrit(mono(9, 2)));
    QImage indexee = motif(3, 2).convertToFormat(QImage::Format_Indexed8);
    ecrit("bmp", "8-qt.bmp", sauveQt(indexee));
    // Two pixels a byte, each row padded to four bytes: 01 20 holds the colours 0, 1, 2 and an
    // unused half.
    ecrit("bmp", "4.bmp", bmp(3, 2, 4, 0, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
                              QByteArray::fromHex("01200000" "32100000")));
    ecrit("bmp", "rle8.bmp", rle8);
    ecrit("bmp", "rle4.bmp", rle4);
    // Stored low byte first: 1F00 reads as 0x001F, all blue under the third mask.
    ecrit("bmp", "16-champs.bmp", bmp(2, 2, 16, 3, {}, QByteArray::fromHex("1F00E007" "00F8FFFF"), 40,
                                      {0xF800, 0x07E0, 0x001F}));
    ecrit("bmp", "32-alpha.bmp", bmp(2, 2, 32, 3, {}, QByteArray::fromHex("0000FF80" "00FF00FF" "FF000040" "FFFFFF00"),
                                     108, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}));
    ecrit("bmp", "os2.bmp", bmp(2, 2, 24, 0, {}, QByteArray::fromHex("0000FFFFFFFF0000" "00FF0000FF000000"), 12));
    // The second row has seven bytes in the hexadecimal text; the added zero brings it to the
    // eight that two 24-bit pixels take with padding.
    ecrit("bmp", "haut-en-bas.bmp", bmp(2, -2, 24, 0, {}, QByteArray::fromHex("0000FF00FF000000" "FF000000000000")
                                                               + QByteArray(1, '\0')));
    return 0;
}

// The editor's documents: both single-page forms byte for byte, the
// coordinates file, multi-page documents and the page store, against bytes
// built here by hand; and hostile documents.
#include "TAVStream.h"

#include "DossierPrive.h"
#include "Lignes.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <limits>

using namespace cerfa;

namespace {

// ------------------------------------------------- hand-made bytes (zlib
// directly, never the code under test)

void le32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b += char(v >> (8 * i));
}

void le16(QByteArray& b, quint16 v)
{
    b += char(v);
    b += char(v >> 8);
}

QByteArray deflate1(const QByteArray& d)
{
    uLongf n = compressBound(uLong(d.size()));
    QByteArray out(qsizetype(n), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n,
                        reinterpret_cast<const Bytef*>(d.constData()), uLong(d.size()), 1),
              Z_OK);
    out.resize(qsizetype(n));
    return out;
}

// Inflates one stream; *reste receives the bytes left after it.
QByteArray inflateTout(const QByteArray& d, qint64* reste = nullptr)
{
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.constData()));
    z.avail_in = uInt(d.size());
    QByteArray out;
    char buf[65536];
    int r;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
    } while (r == Z_OK);
    EXPECT_EQ(r, Z_STREAM_END);
    if (reste)
        *reste = z.avail_in;
    inflateEnd(&z);
    return out;
}

// A 24-bit BMP file written from its definition: bottom-up rows, B G R,
// each row padded to 4 bytes. pixel(x, y) gives (r, g, b).
QByteArray bmp24(int w, int h, const std::function<QRgb(int, int)>& pixel)
{
    const int ligne = (3 * w + 3) & ~3;
    QByteArray b("BM");
    le32(b, 54 + ligne * h);
    le32(b, 0);
    le32(b, 54);
    le32(b, 40);
    le32(b, quint32(w));
    le32(b, quint32(h));
    le16(b, 1);
    le16(b, 24);
    le32(b, 0);
    le32(b, quint32(ligne * h));
    le32(b, 0);
    le32(b, 0);
    le32(b, 0);
    le32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        QByteArray rang;
        for (int x = 0; x < w; ++x) {
            const QRgb c = pixel(x, y);
            rang += char(qBlue(c));
            rang += char(qGreen(c));
            rang += char(qRed(c));
        }
        rang.append(ligne - rang.size(), '\0');
        b += rang;
    }
    return b;
}

QRgb motif(int x, int y)
{
    return qRgb(10 * x + y, 200 - x, 30 + 7 * y);
}

QImage image(int w, int h, const std::function<QRgb(int, int)>& pixel)
{
    QImage i(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            i.setPixel(x, y, pixel(x, y));
    return i;
}

const QByteArray kImage("####TAV-BMP-Ver001####");
const QByteArray kChamps("####TAV-PEdit-Ver001####");

Section_Champs deuxChamps()
{
    Section_Champs s;
    s.Champs.push_back({120, 340, 250, QStringLiteral("Assuré : Nom"), QString()});
    s.Champs.push_back({-7, 5, 30, QStringLiteral("Date"), QStringLiteral("15/03/2012")});
    return s;
}

const QByteArray kSectionDeux("12#\r\n120#340#250#Assur\xE9 : Nom##\r\n-7#5#30#Date#15/03/2012#\r\n");

QString texteErreur(const std::function<void()>& action)
{
    try {
        action();
    } catch (const commun::Erreur& e) {
        return e.texte();
    }
    return QString();
}

void ecrit(const QString& chemin, const QByteArray& octets)
{
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(octets);
}

QByteArray lit(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

bool egales(const QImage& a, const QImage& b)
{
    return a.size() == b.size()
        && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// ------------------------------------------------------ single-page forms

TEST(PageSimple, FormeDataOctetParOctet)
{
    // 5 × 2 at 24 bits: 15 bytes of pixels and one of padding a row.
    const QByteArray attendu = kImage + bmp24(5, 2, motif) + kChamps + kSectionDeux;
    const QByteArray crf = Page_Code(Forme::Donnees, image(5, 2, motif), deuxChamps());
    ASSERT_GE(crf.size(), 2);
    EXPECT_EQ(uchar(crf[0]), 0x78);
    EXPECT_EQ(uchar(crf[1]), 0x01);
    qint64 reste = -1;
    EXPECT_EQ(inflateTout(crf, &reste), attendu);
    EXPECT_EQ(reste, 0);  // one stream, nothing after it

    // And it reads back from bytes made by hand.
    const Page_Lue p = Page_Decode(deflate1(attendu));
    EXPECT_EQ(p.forme, Forme::Donnees);
    EXPECT_TRUE(egales(p.image, image(5, 2, motif)));
    EXPECT_EQ(p.image, Bmp_Lit(bmp24(5, 2, motif)));
    ASSERT_TRUE(p.section.Taille_Lue);
    EXPECT_EQ(p.section.Taille_Matrice, 12);
    ASSERT_EQ(p.section.Champs.size(), 2u);
    EXPECT_EQ(p.section.Champs[0].Kind, QStringLiteral("Assuré : Nom"));
    EXPECT_EQ(p.section.Champs[1].Left, -7);
    EXPECT_EQ(p.section.Champs[1].Text, QStringLiteral("15/03/2012"));
    EXPECT_EQ(p.texte, kSectionDeux);
}

TEST(PageSimple, FormeBmpOctetParOctet)
{
    const QByteArray crf = Page_Code(Forme::Bmp, image(5, 2, motif), deuxChamps());
    EXPECT_EQ(crf.left(2), QByteArray("\x78\x01"));
    EXPECT_EQ(inflateTout(crf), bmp24(5, 2, motif));

    const Page_Lue p = Page_Decode(deflate1(bmp24(5, 2, motif)));
    EXPECT_EQ(p.forme, Forme::Bmp);
    EXPECT_TRUE(p.section.Champs.empty());
    EXPECT_FALSE(p.section.Taille_Lue);
    EXPECT_TRUE(egales(p.image, image(5, 2, motif)));
}

TEST(PageSimple, PageNoirEtBlancGardeSonUnBit)
{
    // 10 × 2 at 1 bit: a 2-colour palette, rows of 4 bytes, bottom-up.
    QByteArray b("BM");
    le32(b, 62 + 8);
    le32(b, 0);
    le32(b, 62);
    le32(b, 40);
    le32(b, 10);
    le32(b, 2);
    le16(b, 1);
    le16(b, 1);
    le32(b, 0);
    le32(b, 8);
    for (int i = 0; i < 4; ++i)
        le32(b, 0);
    b += QByteArray("\x00\x00\x00\x00\xff\xff\xff\x00", 8);  // black, white
    b += QByteArray("\xAA\x80\x00\x00", 4);                 // bottom row
    b += QByteArray("\x0F\x40\x00\x00", 4);                 // top row
    const QImage i = Page_Decode(deflate1(b)).image;
    EXPECT_EQ(i.format(), QImage::Format_Mono);
    EXPECT_EQ(i.pixel(4, 0), qRgb(255, 255, 255));
    EXPECT_EQ(i.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(inflateTout(Page_Code(Forme::Bmp, i)).toHex().toStdString(), b.toHex().toStdString());
}

TEST(PageSimple, EnregistreeDeuxFoisLesPositionsRestent)
{
    QTemporaryDir dir;
    // A page 900 wide and one of 1800 × 2546, built from its files: the
    // fields are read in the 900 × 1273 frame and saved with the values
    // they were created with, so saving and opening twice moves nothing.
    struct Cas {
        int w, h;
        double echelle;
    };
    for (const Cas& c : {Cas{900, 1273, 1.0}, Cas{1800, 2546, 2.0}}) {
        SCOPED_TRACE(c.w);
        const QString bmp = dir.filePath("page.bmp");
        const QString coords = dir.filePath("page.txt");
        const QString crf = dir.filePath("page.crf");
        ecrit(bmp, bmp24(c.w, c.h, [](int x, int y) { return qRgb(x % 251, y % 241, 255); }));
        ecrit(coords, "12#\n100#200#50#Date##\r120#345#200#Libre#texte tap\xE9#\r\n-7#0#10#Vide##");
        CRF_Construit(crf, bmp, coords);
        // CR LF everywhere, "é" as Windows-1252.
        EXPECT_EQ(inflateTout(lit(crf)),
                  kImage + lit(bmp) + kChamps
                      + "12#\r\n100#200#50#Date##\r\n120#345#200#Libre#texte tap\xE9#\r\n"
                        "-7#0#10#Vide##\r\n");
        QByteArray premier;
        for (int tour = 0; tour < 2; ++tour) {
            const Page_Lue p = Page_Charge(crf);
            double ex = 0, ey = 0;
            Echelles_Page(p.image, ex, ey);
            EXPECT_EQ(ex, c.echelle);
            EXPECT_EQ(ey, c.echelle);
            ASSERT_EQ(p.section.Champs.size(), 3u);
            const Champ_Lu& f = p.section.Champs[0];
            EXPECT_EQ(f.Left, 100);
            EXPECT_EQ(f.Top, 200);
            EXPECT_EQ(f.Width, 50);
            // Where the overlay stands on this page (truncated products).
            EXPECT_EQ(int(f.Left * ex), int(100 * c.echelle));
            EXPECT_EQ(int(f.Top * ey), int(200 * c.echelle));
            EXPECT_EQ(p.section.Champs[1].Text, QStringLiteral("texte tapé"));
            EXPECT_EQ(p.section.Champs[2].Left, -7);
            // The window saves what it created, with the texts as they are.
            Section_Champs s = p.section;
            s.Champs[0].Text = QStringLiteral("21/12/2026");
            CRF_Ecrit(crf, Forme::Donnees, p.image, s);
            if (tour == 0)
                premier = lit(crf);
            else
                EXPECT_EQ(lit(crf), premier);
        }
        const Page_Lue fin = Page_Charge(crf);
        EXPECT_EQ(fin.image.size(), QSize(c.w, c.h));
        EXPECT_EQ(fin.section.Champs[0].Top, 200);
        EXPECT_EQ(fin.section.Champs[0].Text, QStringLiteral("21/12/2026"));
    }
}

TEST(PageSimple, CoordonneesManquantesOuFichiersRefuses)
{
    QTemporaryDir dir;
    const QString bmp = dir.filePath("p.bmp");
    const QString crf = dir.filePath("p.crf");
    ecrit(bmp, bmp24(3, 3, motif));
    CRF_Construit(crf, bmp, dir.filePath("absent.txt"));
    EXPECT_EQ(inflateTout(lit(crf)), kImage + bmp24(3, 3, motif) + kChamps);
    // Nothing is written for a picture that is missing or not a BMP file.
    const QString autre = dir.filePath("q.crf");
    EXPECT_FALSE(texteErreur([&] { CRF_Construit(autre, dir.filePath("x.bmp"), ""); }).isEmpty());
    ecrit(bmp, "\x89PNG\r\n\x1a\n rien d'autre");
    EXPECT_EQ(texteErreur([&] { CRF_Construit(autre, bmp, ""); }),
              QStringLiteral("Image bitmap incorrecte"));
    EXPECT_FALSE(QFileInfo::exists(autre));
}

// --------------------------------------------------------- field sections

TEST(Section, LectureTable)
{
    struct Cas {
        QByteArray texte;
        int taille;      // -1: no line 0
        int champs;      // expected fields, or -1 for an error
        QString erreur;  // part of the error text
    };
    const Cas cas[] = {
        {"12#\r\n1#2#3#A#x#\n4#5#6#B#\r7#8#9#C#z#", 12, 3, {}},
        {"12#\r\n1#2#3#A#x#\r\n\0 10#10#10#D##\r\n", 12, 1, {}},  // stops at the NUL
        {"12#\r\n1#2#3#A#x#\r\n\r\n", -1, -1, QStringLiteral("ligne 3")},
        {"300#\r\n", 44, 0, {}},
        {"-1#\r\n", 255, 0, {}},
        {"12", 12, 0, {}},
        {"", -1, 0, {}},
        {"12#\r\n1#deux#3#A##\r\n", -1, -1, QStringLiteral("'deux' n'est pas une valeur entière correcte")},
        {"12#\r\n1#2#3\r\n", 12, 1, {}},  // no kind, no text
        {"x#\r\n", -1, -1, QStringLiteral("ligne 1")},
        {"12#\r\n2147483648#0#0###\r\n", -1, -1, QStringLiteral("2147483648")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte.toStdString());
        const QList<QByteArray> lignes =
            commun::Lignes_Liste(QByteArray(c.texte.constData(), c.texte.size()));
        if (c.champs < 0) {
            EXPECT_TRUE(texteErreur([&] { Section_Analyse(lignes); }).contains(c.erreur));
            continue;
        }
        const Section_Champs s = Section_Analyse(lignes);
        EXPECT_EQ(int(s.Champs.size()), c.champs);
        EXPECT_EQ(s.Taille_Lue, c.taille >= 0);
        if (c.taille >= 0) {
            EXPECT_EQ(s.Taille_Matrice, c.taille);
        }
    }
    const Section_Champs s = Section_Analyse(commun::Lignes_Liste("12#\n1#2#3#A#x#\n4#5#6#B#\r7#8#9#C#z#"));
    EXPECT_EQ(s.Champs[1].Text, QString());
    EXPECT_EQ(s.Champs[2].Kind, QStringLiteral("C"));
}

TEST(Section, DiezeEtFinsDeLigneNEntrentPasDansUneLigne)
{
    EXPECT_EQ(Ligne_Champ(1, 2, 3, QStringLiteral("Ki#nd"), QStringLiteral("a\r\nb#c\nd\re")),
              QByteArray("1#2#3#Kind#abcde#"));
    Section_Champs s;
    s.Champs.push_back({1, 2, 3, QStringLiteral("K"), QStringLiteral("x\r\n10#10#10#Date#")});
    const QByteArray t = Section_Texte(s);
    EXPECT_EQ(t, QByteArray("12#\r\n1#2#3#K#x101010Date#\r\n"));
    EXPECT_EQ(Section_Analyse(commun::Lignes_Liste(t)).Champs.size(), 1u);
}

TEST(Section, PlusDeChampsQueNbChampsNePeutCompterEstRefuse)
{
    QList<QByteArray> lignes{"12#"};
    for (int i = 0; i < Champs_Max + 1; ++i)
        lignes.append("1#1#1#K##");
    EXPECT_TRUE(texteErreur([&] { Section_Analyse(lignes); }).contains(QStringLiteral("65535")));
    lignes.removeLast();
    EXPECT_EQ(Section_Analyse(lignes).Champs.size(), size_t(Champs_Max));
}

// ------------------------------------------------------ hostile documents

TEST(Hostile, DocumentsRefusesAvecUnMessage)
{
    const QByteArray bon = deflate1(kImage + bmp24(5, 2, motif) + kChamps + kSectionDeux);
    QByteArray bmpCoupe = bmp24(40, 40, motif);
    bmpCoupe.chop(bmpCoupe.size() / 2);
    // A run-length picture whose header announces 100 bytes of pixels.
    QByteArray rle("BM");
    le32(rle, 58);
    le32(rle, 0);
    le32(rle, 54);
    le32(rle, 40);
    le32(rle, 4);
    le32(rle, 4);
    le16(rle, 1);
    le16(rle, 8);
    le32(rle, 1);
    le32(rle, 100);
    for (int i = 0; i < 4; ++i)
        le32(rle, 0);
    rle += QByteArray("\x02\x00\x00\x01", 4);
    struct Cas {
        const char* nom;
        QByteArray octets;
        QString erreur;
    };
    const Cas cas[] = {
        {"image compressée coupée", deflate1(rle), QStringLiteral("Image bitmap incomplète")},
        {"flux coupé", bon.left(bon.size() / 2), QStringLiteral("data error")},
        {"flux sans sa somme", bon.left(bon.size() - 2), QStringLiteral("data error")},
        {"texte", "bonjour\r\n", QStringLiteral("data error")},
        {"vide", "", QStringLiteral("data error")},
        {"image coupée", deflate1(bmpCoupe), QStringLiteral("Image bitmap incomplète")},
        {"image coupée (Data)", deflate1(kImage + bmpCoupe + kChamps + "12#\r\n"),
         QStringLiteral("Image bitmap incomplète")},
        {"pas une image", deflate1("\x89PNG\r\n\x1a\n...."), QStringLiteral("Image bitmap incorrecte")},
        {"sans marqueur après l'image", deflate1(QByteArray("####TAV-PEdit-Ver001####") + "BM"),
         QStringLiteral("illisible")},
        {"image immense", deflate1(QByteArray("BM") + QByteArray(8, '\0') + QByteArray("\x36\0\0\0(\0\0\0", 8)
                                   + QByteArray("\x00\x00\x01\x00\x00\x00\x01\x00\x01\x00\x18\x00", 12)
                                   + QByteArray(24, '\0')),
         QStringLiteral("Image trop grande")},
    };
    QTemporaryDir dir;
    const QString crf = dir.filePath("hostile.crf");
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ecrit(crf, c.octets);
        const QString texte = texteErreur([&] { Page_Charge(crf); });
        EXPECT_TRUE(texte.contains(c.erreur)) << texte.toStdString();
        // Nothing written beside it, the document itself untouched.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"hostile.crf"});
        EXPECT_EQ(lit(crf), c.octets);
    }
}

TEST(Hostile, ImageCompresseeCompleteOuCoupee)
{
    // A 4 × 2 run-length picture (8 bits, three colours): the bottom row of
    // colour 1, the top row of colour 2, then the end-of-picture mark.
    auto rle8 = [](quint32 tailleDite, const QByteArray& pixels) {
        QByteArray b("BM");
        le32(b, 66 + pixels.size());
        le32(b, 0);
        le32(b, 66);
        le32(b, 40);
        le32(b, 4);
        le32(b, 2);
        le16(b, 1);
        le16(b, 8);
        le32(b, 1);
        le32(b, tailleDite);
        le32(b, 0);
        le32(b, 0);
        le32(b, 3);
        le32(b, 0);
        b += QByteArray("\x00\x00\x00\x00\x1e\x14\x0a\x00\x3c\x32\x28\x00", 12);
        return b + pixels;
    };
    const QByteArray complet("\x04\x01\x00\x00\x04\x02\x00\x01", 8);
    for (quint32 dite : {8u, 0u}) {
        SCOPED_TRACE(dite);
        const QImage i = Page_Decode(deflate1(rle8(dite, complet))).image;
        EXPECT_EQ(i.size(), QSize(4, 2));
        EXPECT_EQ(i.pixel(3, 1), qRgb(10, 20, 30));
        EXPECT_EQ(i.pixel(0, 0), qRgb(40, 50, 60));
    }
    // Cut before its end mark: the decoder would fill the rest silently.
    for (quint32 dite : {6u, 0u}) {
        SCOPED_TRACE(dite);
        EXPECT_TRUE(texteErreur([&] { Page_Decode(deflate1(rle8(dite, complet.left(6)))); })
                        .contains(QStringLiteral("Image bitmap incomplète")));
    }
}

TEST(Hostile, BombeArreteeAuPlafond)
{
    // 520 MB of zeros in a few MB: inflating stops at the cap.
    z_stream z{};
    deflateInit(&z, 1);
    QByteArray zeros(1 << 20, '\0');
    QByteArray bombe;
    char buf[1 << 16];
    for (int i = 0; i < 520; ++i) {
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = uInt(zeros.size());
        const int flush = i == 519 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            bombe.append(buf, qsizetype(sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    ASSERT_LT(bombe.size(), 8 << 20);
    // Refused having held the cap, never the doubled buffer beyond it.
    tavtest::Memoire_Crete_Remet();
    const qint64 avant = tavtest::Memoire_Crete();
    EXPECT_TRUE(texteErreur([&] { Page_Decode(bombe); }).contains(QStringLiteral("512 Mo")));
    if (!tavtest::Sous_Sanitiseur()) {
        EXPECT_LT(tavtest::Memoire_Crete() - avant, Plafond_Inflation + (64 << 20));
    }
    EXPECT_TRUE(texteErreur([&] { Zlib_Decompresse(bombe, 1 << 20); }).contains(QStringLiteral("trop volumineux")));
}

TEST(Memoire, UnePageSeLitSansEtreTenueDeuxFois)
{
    // 4096 × 3072 at 24 bits: 37.7 MB inflated, 50 MB decoded (32 bits).
    // The inflated bytes go as the picture is decoded: the peak is about
    // the picture, not the two, nor a copy of the BMP bytes.
    const int w = 4096, h = 3072;
    const QByteArray bmp = bmp24(w, h, [](int x, int y) { return qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff); });
    const qint64 decodee = qint64(w) * h * 4;
    for (const bool donnees : {false, true}) {
        SCOPED_TRACE(donnees ? "Data" : "Bmp");
        const QByteArray fichier = deflate1(donnees ? kImage + bmp + kChamps + kSectionDeux : bmp);
        tavtest::Memoire_Crete_Remet();
        const qint64 avant = tavtest::Memoire_Crete();
        const Page_Lue p = Page_Decode(fichier);
        EXPECT_LT(tavtest::Memoire_Crete() - avant, decodee + (8 << 20));
        EXPECT_EQ(p.image, Bmp_Lit(bmp));
        EXPECT_EQ(p.section.Champs.size(), donnees ? 2u : 0u);
    }
}

TEST(Hostile, ImageQuiContientLeMarqueur)
{
    // 8 pixels a row are 24 bytes: each row holds the section marker.
    auto marqueur = [](int x, int) {
        const auto* m = reinterpret_cast<const uchar*>(kChamps.constData()) + 3 * x;
        return qRgb(m[2], m[1], m[0]);
    };
    const QImage piege = image(8, 3, marqueur);
    QTemporaryDir dir;
    const QString crf = dir.filePath("p.crf");
    ecrit(crf, "ancien");
    EXPECT_TRUE(texteErreur([&] { CRF_Ecrit(crf, Forme::Donnees, piege); })
                    .contains(QStringLiteral("marqueur")));
    EXPECT_EQ(lit(crf), QByteArray("ancien"));
    const QString bmp = dir.filePath("p.bmp");
    ecrit(bmp, bmp24(8, 3, marqueur));
    EXPECT_TRUE(texteErreur([&] { CRF_Construit(crf, bmp, ""); }).contains(QStringLiteral("marqueur")));
    EXPECT_EQ(lit(crf), QByteArray("ancien"));

    // Readers: the "Bmp" form stays a picture; a "Data" page (from another
    // writer) whose BMP size is consistent keeps its whole picture.
    EXPECT_EQ(Page_Decode(deflate1(bmp24(8, 3, marqueur))).forme, Forme::Bmp);
    const Page_Lue p = Page_Decode(deflate1(kImage + bmp24(8, 3, marqueur) + kChamps + kSectionDeux));
    EXPECT_EQ(p.forme, Forme::Donnees);
    EXPECT_EQ(p.image, Bmp_Lit(bmp24(8, 3, marqueur)));
    EXPECT_EQ(p.section.Champs.size(), 2u);
    // The Bmp form of the same picture is written.
    CRF_Ecrit(crf, Forme::Bmp, piege);
    EXPECT_EQ(inflateTout(lit(crf)), bmp24(8, 3, marqueur));
}

TEST(Fichiers, EcritureRemplaceSeulementUnFichierComplet)
{
    QTemporaryDir dir;
    const QString absent = dir.filePath("manque/p.crf");
    EXPECT_EQ(texteErreur([&] { Stream_FileSauve(absent, "x"); }),
              QStringLiteral("Impossible de créer le fichier %1").arg(absent));
    const QString crf = dir.filePath("p.crf");
    Stream_FileSauve(crf, "un");
    Stream_FileSauve(crf, "deux");
    EXPECT_EQ(lit(crf), QByteArray("deux"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.crf"});
    EXPECT_EQ(texteErreur([&] { Page_Charge(dir.filePath("rien.crf")); }),
              QStringLiteral("Impossible d'ouvrir le fichier %1").arg(dir.filePath("rien.crf")));
    EXPECT_EQ(Fichier_VersChaine(dir.filePath("rien")), QByteArray());
}

// ------------------------------------------------------------- multi-page

namespace {
QByteArray pageMain(int graine)
{
    return deflate1(kImage + bmp24(3, 2, [graine](int x, int y) { return qRgb(graine, x, y); })
                    + kChamps + "12#\r\n");
}
} // namespace

TEST(MultiPage, AssemblageOctetParOctetEtDecoupe)
{
    const QByteArray a = pageMain(1);
    const QByteArray b = deflate1(bmp24(2, 2, motif));
    const QByteArray attendu = QByteArray("####TAV-MultiCERFA-Ver001-01/02####") + a
                             + QByteArray("####TAV-MultiCERFA-Ver001-02/02####") + b;
    EXPECT_EQ(Multi_Assemble({a, b}), attendu);
    EXPECT_TRUE(Est_Multi(attendu));
    EXPECT_EQ(Multi_Decoupe(attendu), (QList<QByteArray>{a, b}));

    QTemporaryDir dir;
    QStringList chemins;
    for (const char* n : {"page2.crf", "Page10.crf"}) {
        chemins << dir.filePath(n);
        ecrit(chemins.last(), chemins.size() == 1 ? b : a);
    }
    chemins = Multi_Trie(chemins);
    EXPECT_TRUE(chemins[0].endsWith("Page10.crf"));
    EXPECT_EQ(Multi_Joint(chemins), attendu);
}

TEST(MultiPage, TableDeDecoupe)
{
    const QByteArray p1 = pageMain(1), p2 = pageMain(2), p3 = pageMain(3);
    auto H = [](const char* kn) { return QByteArray("####TAV-MultiCERFA-Ver001-") + kn + "####"; };
    struct Cas {
        const char* nom;
        QByteArray doc;
        QList<QByteArray> pages;
    };
    const Cas cas[] = {
        {"en ordre", H("01/03") + p1 + H("02/03") + p2 + H("03/03") + p3, {p1, p2, p3}},
        {"page 02 absente", H("01/03") + p1 + H("03/03") + p3, {p1}},
        {"en désordre", H("02/02") + p2 + H("01/02") + p1, {p1, p2}},
        {"page vide", H("01/03") + p1 + H("02/03") + H("03/03") + p3, {p1}},
        {"en double", H("01/02") + p1 + H("01/02") + p3 + H("02/02") + p2, {p1, p2}},
        {"sans page 01", H("02/02") + p2, {}},
        // Only a full header cuts a page.
        {"####TAV- intérieur", H("01/02") + p1 + "####TAV-MultiCERFA-Ver001-1x" + H("02/02") + p2,
         {p1 + "####TAV-MultiCERFA-Ver001-1x", p2}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(Multi_Decoupe(c.doc), c.pages);
    }
}

TEST(MultiPage, UnePageQuiContientTAVNEstPasCoupee)
{
    // Noise does not compress: level 1 stores it, markers included.
    QRandomGenerator alea(5);
    auto bruit = [&](int, int) { return qRgb(alea.bounded(256), alea.bounded(256), alea.bounded(256)); };
    const QImage i = image(64, 64, bruit);
    const QByteArray p1 = Page_Code(Forme::Donnees, i);
    ASSERT_TRUE(p1.contains("####TAV-"));
    const QByteArray p2 = pageMain(2);
    const QByteArray doc = Multi_Assemble({p1, p2});
    QTemporaryDir dir;
    const QString store = dir.filePath("@CERFA-Temp/");
    EXPECT_EQ(Multi_Charge(doc, store), 2);
    EXPECT_EQ(lit(Page_Fichier(store, 1)), p1);
    EXPECT_EQ(lit(Page_Fichier(store, 2)), p2);
    EXPECT_FALSE(Est_Multi(p1));
    EXPECT_TRUE(egales(Page_Charge(Page_Fichier(store, 1)).image, i));
}

TEST(MultiPage, AssemblageRefuse)
{
    const QByteArray p = pageMain(1);
    QList<QByteArray> cent;
    for (int i = 0; i < 100; ++i)
        cent.append(p);
    EXPECT_TRUE(texteErreur([&] { Multi_Assemble(cent); }).contains(QStringLiteral("au plus 99")));
    cent.removeLast();
    EXPECT_EQ(Multi_Decoupe(Multi_Assemble(cent)).size(), 99);

    const QByteArray multi = Multi_Assemble({p, p});
    struct Cas {
        const char* nom;
        QByteArray page;
    };
    const Cas cas[] = {
        {"un document multi-pages", multi},
        {"un fichier BMP", bmp24(2, 2, motif)},
        {"une page coupée", p.left(p.size() - 3)},
        {"un flux de texte", deflate1("bonjour")},
        {"une page portant un en-tête", p + "####TAV-MultiCERFA-Ver001-02/02####"},
        // Followed by the next page's header, these ends would read as a
        // header of their own, and the document would not split back.
        {"une page finissant par un début d'en-tête", p + "####TAV-MultiCERFA-Ver001-04/03"},
        {"une page finissant par un en-tête sans son dernier #", p + "####TAV-MultiCERFA-Ver001-04/03###"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(texteErreur([&] { Multi_Assemble({p, c.page}); }),
                  QStringLiteral("La page 2 n'est pas un document CERFA d'une page"));
    }
    QTemporaryDir dir;
    const QString bmp = dir.filePath("scan.bmp");
    ecrit(bmp, bmp24(2, 2, motif));
    EXPECT_EQ(texteErreur([&] { Multi_Joint({bmp, bmp}); }),
              QStringLiteral("%1 n'est pas un document CERFA d'une page").arg(bmp));
}

TEST(MultiPage, EntetesAuDelaDe99)
{
    // Headers 01 .. 120: the split stops at 99, and "100/20" is no header.
    const QByteArray p = pageMain(4);
    QByteArray doc;
    for (int k = 1; k <= 120; ++k)
        doc += QByteArray("####TAV-MultiCERFA-Ver001-") + QByteArray::number(k).rightJustified(2, '0')
             + "/20####" + p;
    QTemporaryDir dir;
    const QString store = dir.filePath("@CERFA-Temp/");
    EXPECT_EQ(Multi_Charge(doc, store), 99);
    EXPECT_EQ(Page_Store_Nombre(store), 99);
    EXPECT_EQ(QDir(store).entryList(QDir::Files).size(), 99);
    EXPECT_FALSE(QFileInfo::exists(Page_Fichier(store, 100)));
    // Page 99 runs to the next header-like text, which is not a full one:
    // it takes the rest of the document, and is refused when opened.
    EXPECT_TRUE(lit(Page_Fichier(store, 99)).startsWith(p + "####TAV-MultiCERFA-Ver001-100"));
}

TEST(MultiPage, SansPage01LeMagasinResteTel)
{
    QTemporaryDir dir;
    const QString store = dir.filePath("@CERFA-Temp/");
    QDir().mkpath(store);
    ecrit(Page_Fichier(store, 1), "ancienne page");
    const QByteArray doc = QByteArray("####TAV-MultiCERFA-Ver001-02/02####") + pageMain(1);
    EXPECT_TRUE(texteErreur([&] { Multi_Charge(doc, store); }).contains(QStringLiteral("illisible")));
    EXPECT_EQ(lit(Page_Fichier(store, 1)), QByteArray("ancienne page"));
    // What a joiner of 100 pages would write ("01/100"): no full header.
    QByteArray cent;
    for (int k = 1; k <= 100; ++k)
        cent += "####TAV-MultiCERFA-Ver001-" + QByteArray::number(k).rightJustified(2, '0') + "/100####"
              + pageMain(k);
    EXPECT_TRUE(Est_Multi(cent));
    EXPECT_TRUE(texteErreur([&] { Multi_Charge(cent, store); }).contains(QStringLiteral("illisible")));
    EXPECT_EQ(QDir(store).entryList(QDir::Files), QStringList{"CERFA-Temp-01.crf"});
}

TEST(MultiPage, ReconnaissanceDuDocument)
{
    const QByteArray p = pageMain(1);
    EXPECT_FALSE(Est_Multi(p));
    EXPECT_TRUE(Est_Multi(QByteArray("xx####TAV-MultiCERFA-Ver001zz")));
    EXPECT_TRUE(Est_Multi(Entete_Page(1, 2) + p));
    EXPECT_EQ(Entete_Page(7, 12), QByteArray("####TAV-MultiCERFA-Ver001-07/12####"));
    // A single page stays one whatever its compressed bytes hold.
    EXPECT_FALSE(Est_Multi(p + "####TAV-MultiCERFA-Ver001"));
}

// ------------------------------------------------------------- page store

TEST(MagasinPages, UnSecondEditeurNeVidePasLePremier)
{
    QTemporaryDir dir;
    const QString rep = dir.path() + "/";
    auto p1 = std::make_unique<Magasin_Pages>(Page_Store_Prend(rep));
    const QString s1 = p1->chemin;
    EXPECT_EQ(s1, rep + "@CERFA-Temp/");
    EXPECT_TRUE(p1->refus.isEmpty());
    ecrit(Page_Fichier(s1, 1), "page du premier");
    EXPECT_EQ(Page_Fichier(s1, 1), rep + "@CERFA-Temp/CERFA-Temp-01.crf");
    EXPECT_EQ(Page_Fichier(s1, 100), rep + "@CERFA-Temp/CERFA-Temp-100.crf");

    const Magasin_Pages p2 = Page_Store_Prend(rep);
    EXPECT_EQ(p2.chemin, rep + "@CERFA-Temp-2/");
    Page_Store_Vide(p2.chemin);
    EXPECT_EQ(lit(Page_Fichier(s1, 1)), QByteArray("page du premier"));
    EXPECT_EQ(Page_Store_Nombre(s1), 1);

    p1.reset();  // the first editor ends
    EXPECT_EQ(Page_Store_Prend(rep).chemin, s1);
    Page_Store_Vide(s1);
    EXPECT_EQ(Page_Store_Nombre(s1), 0);
}

// A store that is a link or not a folder is neither emptied nor written:
// the pages go to a private folder of the run, gone with it; a link put
// inside a real store is removed, its target kept.
TEST(MagasinPages, LienOuFichierRefuse)
{
    QTemporaryDir dir;
    const QString tmp = dir.filePath("tmp");
    QDir().mkpath(tmp);
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QString victime = dir.filePath("Documents/");
    QDir().mkpath(victime);
    ecrit(victime + "lettre.txt", "a moi");
    ecrit(victime + "CERFA-Temp-01.crf", "a moi aussi");
    const auto victimeIntacte = [&] {
        EXPECT_EQ(lit(victime + "lettre.txt"), QByteArray("a moi"));
        EXPECT_EQ(lit(victime + "CERFA-Temp-01.crf"), QByteArray("a moi aussi"));
        EXPECT_EQ(QDir(victime).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    };
    const QByteArray doc = Multi_Assemble({pageMain(1), pageMain(2)});
    const struct {
        const char* nom;
        const char* dossier;
        std::function<void(const QString&)> plante;
    } cas[] = {
        {"un lien vers un dossier", "@CERFA-Temp", [&](const QString& d) { ASSERT_TRUE(QFile::link(victime, d)); }},
        {"un lien mort", "@CERFA-Temp", [&](const QString& d) { ASSERT_TRUE(QFile::link(victime + "absent", d)); }},
        {"un fichier", "@CERFA-Temp", [&](const QString& d) { ecrit(d, "un fichier"); }},
        // The first store held by another editor: the second is refused.
        {"le second en lien", "@CERFA-Temp-2", [&](const QString& d) { ASSERT_TRUE(QFile::link(victime, d)); }},
    };
    int n = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString rep = dir.filePath(QStringLiteral("prog%1/").arg(n++));
        QDir().mkpath(rep);
        const QString chemin = rep + QLatin1String(c.dossier);
        c.plante(chemin);
        std::unique_ptr<Magasin_Pages> autre;
        if (QLatin1String(c.dossier) != QLatin1String(Nom_Page_Store))
            autre = std::make_unique<Magasin_Pages>(Page_Store_Prend(rep));
        QString prive;
        {
            const Magasin_Pages s = Page_Store_Prend(rep);
            EXPECT_EQ(s.refus, commun::Texte_Dossier_Refuse(QLatin1String(c.dossier)));
            prive = s.chemin;
            ASSERT_TRUE(prive.startsWith(tmp + "/tav-cerfa-")) << prive.toStdString();
            Page_Store_Vide(s.chemin);
            EXPECT_EQ(Multi_Charge(doc, s.chemin), 2);
            EXPECT_EQ(Page_Store_Nombre(s.chemin), 2);
            victimeIntacte();
        }
        EXPECT_FALSE(QFileInfo::exists(prive));
        EXPECT_TRUE(QFileInfo(chemin).isSymLink() || QFileInfo(chemin).isFile());
    }
    victimeIntacte();

    // Links put inside a real store, to the victim's folder and to one of
    // its files under a page's name.
    const QString rep = dir.filePath("prog-vrai/");
    QDir().mkpath(rep);
    const Magasin_Pages s = Page_Store_Prend(rep);
    ASSERT_EQ(s.chemin, rep + "@CERFA-Temp/");
    ASSERT_TRUE(QFile::link(victime, s.chemin + "Documents"));
    ASSERT_TRUE(QFile::link(victime + "lettre.txt", Page_Fichier(s.chemin, 1)));
    Page_Store_Vide(s.chemin);
    EXPECT_TRUE(QDir(s.chemin).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    victimeIntacte();
    qunsetenv("TMPDIR");
}

// A link planted at a page's name: a page the store wrote comes back from
// memory; one it never wrote is no page, and its target is neither read
// nor written. A file outside the store goes as it always has.
TEST(MagasinPages, LienAuNomDUnePage)
{
    QTemporaryDir dir;
    const QString victime = dir.filePath("victime.crf");
    const QByteArray aLui = pageMain(3);
    ecrit(victime, aLui);
    Magasin_Pages s = Page_Store_Prend(dir.path() + "/");
    const QByteArray doc = Multi_Assemble({pageMain(1), pageMain(2)});
    ASSERT_EQ(Multi_Charge(doc, s), 2);
    const QString p1 = Page_Fichier(s.chemin, 1), p2 = Page_Fichier(s.chemin, 2), p3 = Page_Fichier(s.chemin, 3);
    for (const QString& p : {p1, p2, p3}) {
        QFile::remove(p);
        ASSERT_TRUE(QFile::link(victime, p));
    }
    EXPECT_TRUE(s.Presente(p1));
    EXPECT_FALSE(QFileInfo(p1).isSymLink());
    EXPECT_EQ(s.Lit(p2), pageMain(2));
    EXPECT_EQ(lit(p2), pageMain(2));
    EXPECT_FALSE(s.Presente(p3));
    EXPECT_EQ(texteErreur([&] { s.Lit(p3); }), commun::Texte_Lien_Refuse(p3));
    s.Ecrit(p3, pageMain(1));
    EXPECT_EQ(lit(p3), pageMain(1));
    EXPECT_EQ(lit(victime), aLui);

    // Emptied: what it wrote is forgotten, a link planted since is no page.
    s.Vide();
    ASSERT_TRUE(QFile::link(victime, p1));
    EXPECT_FALSE(s.Presente(p1));
    EXPECT_EQ(lit(victime), aLui);

    const QString dehors = dir.filePath("lien-dehors.crf");
    ASSERT_TRUE(QFile::link(victime, dehors));
    EXPECT_EQ(s.Lit(dehors), aLui);
}

TEST(Coordonnees, FichiersHostilesRefusesEnNommantLaLigne)
{
    const QSize cadre(900, 1273);
    const struct {
        const char* nom;
        QByteArray octets;
        const char* message;  // a part of the refusal
    } cas[] = {
        {"vide", "", "aucune ligne"},
        {"un non-nombre", "12#\r\nabc#10#50#Nom##\r\n", "ligne 2 de la section"},
        {"une derniere ligne vide", "12#\r\n10#10#50#Nom##\r\n\r\n", "ligne 3 de la section"},
        {"une taille nulle", "0#\r\n10#10#50#Nom##\r\n", "taille de caractère 0"},
        {"une taille de 300", "300#\n", "taille de caractère 300"},
        {"une taille negative", "-1#\n", "taille de caractère -1"},
        {"un left negatif", "12#\n-50#10#50#Nom##\n", "ligne 2 de la section"},
        {"un top negatif", "12#\n10#-20#50#Nom##\n", "ligne 2 de la section"},
        {"un left enorme", "12#\n2147483647#10#50#Nom##\n", "ligne 2 de la section"},
        {"un top au bord", "12#\n10#1273#50#Nom##\n", "ligne 2 de la section"},
        {"une largeur de 901", "12#\n10#10#50#Nom##\n10#10#901#X##\n", "ligne 3 de la section"},
        {"une largeur negative", "12#\n10#10#-1#X##\n", "ligne 2 de la section"},
        {"un nombre hors 32 bits", "12#\n99999999999#10#1#X##\n", "ligne 2 de la section"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        try {
            Coordonnees_Analyse(c.octets, cadre);
            ADD_FAILURE() << "accepted";
        } catch (const commun::Erreur& e) {
            EXPECT_TRUE(e.texte().contains(QString::fromUtf8(c.message))) << e.texte().toStdString();
        }
    }
    QByteArray trop = "12#\n";
    for (int i = 0; i <= Champs_Max; ++i)
        trop += "1#1#1#k##\n";
    EXPECT_THROW(Coordonnees_Analyse(trop, cadre), commun::Erreur);
}

TEST(Coordonnees, LeCadreEtCeQuiEstAccepte)
{
    EXPECT_EQ(Cadre_Page(QSize(900, 1500)), QSize(900, 1500));
    EXPECT_EQ(Cadre_Page(QSize(1240, 1754)), QSize(900, 1273));
    // LF or CR ends, the page's last pixel and a full width.
    const Section_Champs s = Coordonnees_Analyse("14#\n0#0#900#Date##\r899#1499#0#Nom#Dupont#", QSize(900, 1500));
    EXPECT_EQ(s.Taille_Matrice, 14);
    ASSERT_EQ(s.Champs.size(), 2u);
    EXPECT_EQ(s.Champs[1].Top, 1499);
    EXPECT_EQ(s.Champs[1].Text, "Dupont");
    EXPECT_THROW(Coordonnees_Analyse("14#\n0#1500#1#a##\n", QSize(900, 1500)), commun::Erreur);
}

TEST(Coordonnees, LeRectangleDUnChampResteOuUnWidgetPeutEtre)
{
    const qint32 max = std::numeric_limits<qint32>::max(), min = std::numeric_limits<qint32>::min();
    EXPECT_EQ(Champ_Rectangle(10, 20, 30, 18, 1.0, 1.0), QRect(10, 20, 30, 18));
    EXPECT_EQ(Champ_Rectangle(900, 1273, 450, 18, 2.0, 0.5), QRect(1800, 636, 900, 18));
    EXPECT_EQ(Champ_Rectangle(max, min, max, 18, 1.0, 1.0), QRect(Position_Max, -Position_Max, Position_Max, 18));
    EXPECT_EQ(Champ_Rectangle(0, 0, -5, 18, 1.0, 1.0).width(), 0);
}

// Makes the sample template of the program folder at build time: a page
// picture drawn like a CERFA form (900 x 1273), its coordinates file, the
// "Data" document built from both, and the editor's icon Cerfa.ico.
//
//   tav_cerfa_modele <program folder>
#include "Apparence.h"
#include "Plateforme.h"
#include "TAVBitmap.h"
#include "TAVStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cstdio>

namespace {

// Draws the sample page and writes its companion files. One table, Zones, feeds both the picture
// and the coordinates, so the printed boxes and the editor's fields cannot drift apart. main works
// in a fixed order: picture and coordinates go to disk first, CRF_Construit then builds the
// document from those two files, and the icon comes last. A commun::Erreur thrown on the way ends
// the run with exit code 1.
const char* const Polices = "/usr/share/fonts/truetype/dejavu/";

// When the file cannot be loaded the id is -1, its family list is empty and the fallback name is
// returned, so the page is still drawn on a machine without these fonts.
QString famille(const char* fichier, const char* repli)
{
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(Polices) + QLatin1String(fichier));
    const QStringList f = QFontDatabase::applicationFontFamilies(id);
    return f.isEmpty() ? QString::fromLatin1(repli) : f.first();
}

// Positions are those of the overlay, in page pixels: Page draws the box 3 pixels outside them and
// Coordonnees writes them unchanged. kind must match the editor's labels letter for letter to get
// an automatic text; label is only printed.
struct Zone {
    int left, top, width;
    const char* kind;   // UTF-8
    const char* label;  // the printed label above or beside the field
};

// The fields of the sample, in the 900 x 1273 frame.
const Zone Zones[] = {
    {60, 268, 380, "Médecin CPS : Nom+Prénom", "Nom et prénom du praticien"},
    {480, 268, 200, "Médecin CPS : ADELI", "N° d'identification (ADELI)"},
    {60, 418, 380, "Assuré : Nom", "Nom de l'assuré(e)"},
    {480, 418, 360, "Assuré : Prénom", "Prénom de l'assuré(e)"},
    {60, 478, 380, "Assuré : Immatriculation+Clé", "N° d'immatriculation et clé"},
    {60, 618, 380, "Bénéficiaire : Nom+Prénom", "Nom et prénom du bénéficiaire des soins"},
    {480, 618, 200, "Bénéficiaire : Date de Naissance", "Date de naissance"},
    {60, 678, 780, "Adresse", "Adresse du bénéficiaire"},
    {60, 808, 780, "Actes effectués", "Désignation des actes effectués"},
    {60, 868, 780, "Observations", "Observations"},
    {60, 928, 200, "Montant", "Montant total (euros)"},
    {480, 1138, 200, "Date", "Date"},
    {60, 1138, 380, "Lieu", "Fait à"},
};

QImage Page()
{
    QImage page(900, 1273, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter p(&page);
    const QString sans = famille("DejaVuSans.ttf", "Sans");
    const QString gras = famille("DejaVuSans-Bold.ttf", "Sans");
    // Sizes are in pixels, not points, so the layout does not depend on the resolution the
    // platform reports.
    auto police = [](const QString& f, int px, bool bold) {
        QFont font(f);
        font.setPixelSize(px);
        font.setBold(bold);
        return font;
    };
    const QColor encre(20, 20, 20);
    const QColor cadre(60, 60, 60);
    const QColor fond(235, 235, 235);

    // Heading: the form's number and title.
    p.setPen(QPen(cadre, 2));
    p.drawRect(30, 30, 840, 110);
    p.setPen(encre);
    p.setFont(police(gras, 14, true));
    p.drawText(QRect(40, 38, 200, 20), Qt::AlignLeft, QStringLiteral("cerfa"));
    p.setFont(police(sans, 12, false));
    p.drawText(QRect(40, 58, 200, 20), Qt::AlignLeft, QStringLiteral("N° 00000*01"));
    p.setFont(police(gras, 26, true));
    p.drawText(QRect(30, 48, 840, 40), Qt::AlignCenter, QStringLiteral("FEUILLE DE SOINS"));
    p.setFont(police(sans, 14, false));
    p.drawText(QRect(30, 92, 840, 24), Qt::AlignCenter,
               QStringLiteral("Modèle d'exemple — à remplir par le praticien"));
    p.setFont(police(sans, 11, false));
    p.drawText(QRect(640, 38, 220, 20), Qt::AlignRight, QStringLiteral("Assurance Maladie"));

    // Sections.
    auto section = [&](int top, int hauteur, const QString& titre) {
        p.setPen(QPen(cadre, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(30, top, 840, hauteur);
        // The band starts 2 pixels inside the frame so that the border stays visible at the left
        // and top.
        p.fillRect(32, top + 2, 837, 26, fond);
        p.setPen(encre);
        p.setFont(police(gras, 15, true));
        p.drawText(QRect(44, top + 2, 800, 26), Qt::AlignVCenter | Qt::AlignLeft, titre);
    };
    // A field's label and box must fit in its section below the grey band: PRATICIEN runs from 200
    // to 320 with its band ending at 228, and its fields at top 268 have labels from 246 and boxes
    // down to 293.
    section(200, 120, QStringLiteral("PRATICIEN"));
    section(350, 180, QStringLiteral("ASSURÉ(E)"));
    section(560, 160, QStringLiteral("BÉNÉFICIAIRE DES SOINS"));
    section(750, 230, QStringLiteral("ACTES ET MONTANT"));
    section(1010, 170, QStringLiteral("ATTESTATION"));

    p.setFont(police(sans, 12, false));
    p.drawText(QRect(60, 1050, 780, 60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("J'atteste avoir effectué les actes désignés ci-dessus et perçu les "
                              "honoraires indiqués. Les renseignements portés sur ce document sont "
                              "exacts."));

    // Each field: its label above a box a little larger than the overlay.
    for (const Zone& z : Zones) {
        p.setPen(encre);
        p.setFont(police(sans, 12, false));
        // The label area ends just above the box: for a top of 268 it covers rows 246 to 263 and
        // the box starts at 265. The 200 extra pixels let a label run past a short field.
        p.drawText(QRect(z.left, z.top - 22, z.width + 200, 18), Qt::AlignLeft | Qt::AlignBottom,
                   QString::fromUtf8(z.label));
        p.setPen(QPen(cadre, 1));
        // With 3 pixels free at the left, top and right and a height of 28, the 18-pixel overlay
        // covers no printed line.
        p.drawRect(z.left - 3, z.top - 3, z.width + 6, 28);
    }
    p.setPen(encre);
    p.setFont(police(sans, 12, false));
    p.drawText(QRect(700, 1118, 150, 18), Qt::AlignLeft, QStringLiteral("Signature"));
    p.setPen(QPen(cadre, 1));
    // Drawn outside the Zones loop: the signature box is on the page but gets no field.
    p.drawRect(700, 1138, 150, 30);

    p.setFont(police(sans, 10, false));
    p.setPen(encre);
    p.drawText(QRect(30, 1220, 840, 20), Qt::AlignCenter,
               QStringLiteral("La loi n° 78-17 du 6 janvier 1978 relative à l'informatique, aux fichiers et "
                              "aux libertés s'applique à ce formulaire."));
    return page;
}

// The first line holds a number alone, here 12, and each further line one field. The texts are
// left empty, so the editor can fill in the kinds it knows.
QByteArray Coordonnees()
{
    QByteArray texte = "12#\r\n";
    for (const Zone& z : Zones)
        texte += cerfa::Ligne_Champ(z.left, z.top, z.width, QString::fromUtf8(z.kind), QString()) + "\r\n";
    return texte;
}

// An icon file holding one 32 x 32 picture stored as PNG.
QByteArray Icone()
{
    QImage im(32, 32, QImage::Format_ARGB32);
    im.fill(commun::Orange());
    QPainter p(&im);
    p.fillRect(6, 3, 20, 26, Qt::white);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    for (int y = 9; y < 27; y += 5)
        p.drawLine(9, y, 23, y);
    p.end();
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "PNG");
    QByteArray ico(22, '\0');
    auto u16 = [&](int at, quint16 v) { qToLittleEndian(v, ico.data() + at); };
    auto u32 = [&](int at, quint32 v) { qToLittleEndian(v, ico.data() + at); };
    u16(0, 0);
    u16(2, 1);  // icon
    u16(4, 1);  // one picture
    ico[6] = 32;
    ico[7] = 32;
    u16(10, 1);   // planes
    u16(12, 32);  // bits
    u32(14, quint32(png.size()));
    u32(18, 22);
    return ico + png;
}

// A short write counts as a failure, like a file that cannot be opened.
void ecrit(const QString& chemin, const QByteArray& octets)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly) || f.write(octets) != octets.size())
        commun::Erreur_Creation(chemin);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tav_cerfa_modele <program folder>\n");
        return 2;
    }
    try {
        const QString dossier = QString::fromLocal8Bit(argv[1]);
        const QString cerfa = commun::Chemin(dossier, QLatin1String(cerfa::Nom_Dossier_Cerfa));
        QDir().mkpath(cerfa);
        const QString base = commun::Chemin(cerfa, QStringLiteral("CERFA-Exemple"));
        ecrit(base + QStringLiteral(".bmp"), cerfa::Bmp_Ecrit(Page()));
        ecrit(base + QStringLiteral(".txt"), Coordonnees());
        cerfa::CRF_Construit(base + QStringLiteral(".crf"), base + QStringLiteral(".bmp"), base + QStringLiteral(".txt"));
        ecrit(commun::Chemin(dossier, QLatin1String(cerfa::Nom_Icone)), Icone());
    } catch (const commun::Erreur& e) {
        std::fprintf(stderr, "tav_cerfa_modele: %s\n", e.what());
        return 1;
    }
    return 0;
}

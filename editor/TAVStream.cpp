/*
 * Turns a scanned form and its typed fields into zlib-compressed page files, and joins or splits
 * documents made of several such pages. A page is encoded as a bitmap alone, or as a bitmap and
 * field lines behind markers; decoding inflates it, finds where the picture ends and parses the
 * lines after it. A multi-page document is the compressed pages end to end, each behind a numbered
 * text header, so splitting it is a search for headers with no inflation. Loaded pages go to a
 * working folder represented by Magasin_Pages, which also remembers the bytes it wrote there.
 * Failures leave as commun::Erreur exceptions, and the format limits are checked both when writing
 * and when reading.
 */
#include "TAVStream.h"

#include "DossierSur.h"
#include "Fichiers.h"
#include "Lignes.h"
#include "MedOutil.h"
#include "Plateforme.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>

namespace cerfa {

namespace {

const QByteArray& marqueurImage()
{
    static const QByteArray m(Marqueur_Image);
    return m;
}

const QByteArray& marqueurChamps()
{
    static const QByteArray m(Marqueur_Champs);
    return m;
}

// A "Data" page before compression: its picture and its field lines, each
// after its marker.
QByteArray chargeDonnees(const QByteArray& bmp, const QByteArray& texte)
{
    QByteArray charge;
    charge.reserve(marqueurImage().size() + bmp.size() + marqueurChamps().size() + texte.size());
    charge += marqueurImage();
    charge += bmp;
    charge += marqueurChamps();
    charge += texte;
    return charge;
}

const QByteArray& prefixePage()
{
    static const QByteArray m(Prefixe_Page);
    return m;
}

QByteArray deuxChiffres(int n)
{
    return commun::Chaine_Zeros(QByteArray::number(n), 2);
}

QByteArray champ(const QByteArray& ligne, int index)
{
    return commun::Chaine_Champ(ligne, '#', quint16(index));
}

bool chiffre(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a full page header "prefix DD/DD####" stands at position i;
// *numero receives its page number.
bool entetePage(const QByteArray& d, qsizetype i, int* numero = nullptr)
{
    // The bound comes before any byte is read: the tests below touch offsets 0 to 34, so
    // Longueur_Entete must cover 35 bytes.
    if (i < 0 || i + Longueur_Entete > d.size())
        return false;
    const char* p = d.constData() + i;
    if (std::memcmp(p, Prefixe_Page, 26) != 0)
        return false;
    if (!chiffre(p[26]) || !chiffre(p[27]) || p[28] != '/' || !chiffre(p[29]) || !chiffre(p[30])
        || std::memcmp(p + 31, "####", 4) != 0)
        return false;
    // Written on a full match only, so a caller's number survives a failed test. "07/12" gives 7;
    // the total after the slash must be two digits but its value is ignored.
    if (numero)
        *numero = (p[26] - '0') * 10 + (p[27] - '0');
    return true;
}

// The next full page header at or after position i, or -1.
qsizetype enteteSuivant(const QByteArray& d, qsizetype i, int* numero = nullptr)
{
    i = d.indexOf(prefixePage(), i);
    // A bare prefix without its digits and "####" is no header. The search then resumes one byte
    // further, so a true header starting just after a false one is still found.
    while (i >= 0 && !entetePage(d, i, numero))
        i = d.indexOf(prefixePage(), i + 1);
    return i;
}

// The two-byte header of a zlib stream (deflate, no preset dictionary).
bool enteteZlib(const QByteArray& d)
{
    if (d.size() < 2)
        return false;
    const uchar cmf = uchar(d[0]);
    const uchar flg = uchar(d[1]);
    // For example 78 9C passes: the low nibble is 8 (deflate), the high one 7 (32 KB window),
    // 0x789C = 30876 = 31 * 996, and bit 0x20 (preset dictionary) is clear.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && !(flg & 0x20);
}

QString texteTropVolumineux()
{
    return QStringLiteral("Document trop volumineux : il dépasse %1 Mo une fois décompressé")
        .arg(Plafond_Inflation >> 20);
}

// The payload's size as the BMP header in its first bytes gives it for a
// plain picture (0 otherwise): what its inflation reserves at once.
qint64 tailleDite(QByteArrayView debut)
{
    // The picture starts at 0 in a bare bitmap and after the picture marker in a "Data" payload;
    // any other start gives no estimate.
    const qsizetype i = debut.startsWith("BM") ? 0 : debut.startsWith(marqueurImage()) ? marqueurImage().size() : -1;
    if (i < 0)
        return 0;
    try {
        const QByteArrayView entetes = debut.sliced(i).first(std::min<qsizetype>(debut.size() - i, 2048));
        // The full length is not known while the stream is still inflating, so the largest value
        // is passed in its place.
        const Bmp_Entete e = Bmp_Verifie(entetes.toByteArray(), std::numeric_limits<qint64>::max());
        if (e.fin == 0)
            return 0;
        // With the section's marker and its first lines after a picture.
        return i + e.fin + (i > 0 ? marqueurChamps().size() + 65536 : 0);
    } catch (const commun::Erreur&) {
        // A picture that cannot be verified only costs the estimate here. Page_Decode reads the
        // payload itself afterwards and reports what is wrong with it.
        return 0;
    }
}

[[noreturn]] void illisible()
{
    commun::Leve(QStringLiteral("Document CERFA illisible : la section des champs est introuvable"));
}

// Where the picture of a "Data" payload ends, in the bytes after the
// picture marker: where its BMP header says when the section marker
// stands exactly there, otherwise at the first section marker; -1 if none.
qsizetype finImage(QByteArrayView reste)
{
    // The file size of a BMP is a little-endian 32-bit number at offsets 2 to 5, hence the six
    // bytes needed. Bytes 36 10 0E 00 give 0x0E1036 = 921654. Widening to qint64 before the shifts
    // keeps a high top byte from turning the size negative.
    if (reste.size() >= 6 && reste[0] == 'B' && reste[1] == 'M') {
        const auto* p = reinterpret_cast<const uchar*>(reste.constData()) + 2;
        const qint64 taille =
            qint64(p[0]) | qint64(p[1]) << 8 | qint64(p[2]) << 16 | qint64(p[3]) << 24;
        // The size test guards the memcmp from reading past the end. Trusting the header first
        // matters because pixel data may itself contain the marker's bytes, and a plain search
        // would then cut the picture short.
        if (taille + marqueurChamps().size() <= reste.size()
            && std::memcmp(reste.constData() + taille, Marqueur_Champs, 24) == 0)
            return qsizetype(taille);
    }
    return reste.indexOf(QByteArrayView(marqueurChamps()));
}

// The form of an inflated single-page payload.
Forme formeCharge(const QByteArray& charge)
{
    // "BM" decides first, so a bare bitmap whose pixels happen to contain the section marker is
    // still a bitmap. A payload with neither is also called Bmp, which leaves the bitmap reader to
    // judge it.
    if (charge.startsWith("BM"))
        return Forme::Bmp;
    return charge.contains(marqueurChamps()) ? Forme::Donnees : Forme::Bmp;
}

QByteArray assemble(const QList<QByteArray>& pages)
{
    QByteArray document;
    qsizetype total = 0;
    for (const QByteArray& p : pages)
        total += Longueur_Entete + p.size();
    // The size is summed first so that large pages are appended without repeated reallocation.
    document.reserve(total);
    const int n = int(pages.size());
    for (int k = 1; k <= n; ++k) {
        document += Entete_Page(k, n);
        document += pages[k - 1];
    }
    return document;
}

void plafondPages(qsizetype n)
{
    // The limit also bounds the tables of Multi_Decoupe and the numbers it accepts. An empty list
    // passes.
    if (n > Pages_Max)
        commun::Leve(QStringLiteral("Un document multi-pages compte au plus %1 pages : %2 pages "
                                    "ont été choisies")
                         .arg(Pages_Max)
                         .arg(n));
}

} // namespace

QString Texte_Cerfa_Insuffisant()
{
    return QStringLiteral(
        "    Nombre de CERFA insuffisant pour la création d'un CERFA Multi-page    ");
}

// ------------------------------------------------------------ field lines

QString Texte_Champ_Nettoye(QString texte)
{
    // '#' separates fields and CR or LF ends a line, so any of them left in a text would shift the
    // fields after it or split the line: "A#1" becomes "A1".
    texte.remove(QLatin1Char('#'));
    texte.remove(QLatin1Char('\r'));
    texte.remove(QLatin1Char('\n'));
    texte.remove(QChar(0));
    return texte;
}

// The line has no line ending of its own; Section_Texte adds it. Values 10, 20, 300 with kind "k"
// and text "a#b" give "10#20#300#k#ab#".
QByteArray Ligne_Champ(qint32 left, qint32 top, qint32 width, const QString& kind,
                       const QString& text)
{
    QByteArray ligne = QByteArray::number(left);
    ligne += '#';
    ligne += QByteArray::number(top);
    ligne += '#';
    ligne += QByteArray::number(width);
    ligne += '#';
    ligne += commun::Texte_Ansi(Texte_Champ_Nettoye(kind));
    ligne += '#';
    ligne += commun::Texte_Ansi(Texte_Champ_Nettoye(text));
    ligne += '#';
    return ligne;
}

qint32 Entier_Lit(const QByteArray& texte)
{
    // Accepts an optional minus sign followed by digits and nothing else. An empty text, a lone
    // "-", a plus sign or a space ends in the error below.
    bool bon = !texte.isEmpty();
    qint64 valeur = 0;
    qsizetype i = 0;
    const bool negatif = bon && texte[0] == '-';
    if (negatif)
        i = 1;
    if (i >= texte.size())
        bon = false;
    for (; bon && i < texte.size(); ++i) {
        if (!chiffre(texte[i])) {
            bon = false;
            break;
        }
        valeur = valeur * 10 + (texte[i] - '0');
        // One more than the qint32 maximum is let through because -2147483648 needs it; the range
        // test after the sign is applied then refuses 2147483648 itself. Stopping as soon as the
        // limit is passed also keeps the qint64 from overflowing on a long run of digits.
        if (valeur > qint64(std::numeric_limits<qint32>::max()) + 1)
            bon = false;
    }
    if (bon) {
        if (negatif)
            valeur = -valeur;
        if (valeur >= std::numeric_limits<qint32>::min()
            && valeur <= std::numeric_limits<qint32>::max())
            return qint32(valeur);
    }
    commun::Leve(QStringLiteral("'%1' n'est pas une valeur entière correcte")
                     .arg(commun::Ansi_Texte(texte)));
}

Section_Champs Section_Analyse(const QList<QByteArray>& lignes)
{
    Section_Champs section;
    // No lines at all is not an error: the section keeps its defaults and Taille_Lue is not set.
    if (lignes.isEmpty())
        return section;
    // The first line holds the character size, so it is not counted as a field.
    if (lignes.size() - 1 > Champs_Max)
        commun::Leve(QStringLiteral("Trop de champs : la page en compte %1, au plus %2 sont "
                                    "acceptés")
                         .arg(lignes.size() - 1)
                         .arg(Champs_Max));
    // Adds the one-based line number to the conversion error, so that the user can find the faulty
    // line.
    auto nombre = [&](int ligne, int index) {
        try {
            return Entier_Lit(champ(lignes[ligne], index));
        } catch (const commun::Erreur& e) {
            commun::Leve(QStringLiteral("%1 (ligne %2 de la section des champs)")
                             .arg(e.texte())
                             .arg(ligne + 1));
        }
    };
    // The size is narrowed to 8 bits here: 300 is kept as 44. Coordonnees_Analyse reads the line
    // again for its own range check.
    section.Taille_Matrice = quint8(nombre(0, 0));
    section.Taille_Lue = true;
    section.Champs.reserve(lignes.size() - 1);
    for (int i = 1; i < lignes.size(); ++i) {
        Champ_Lu c;
        c.Left = nombre(i, 0);
        c.Top = nombre(i, 1);
        c.Width = nombre(i, 2);
        c.Kind = commun::Ansi_Texte(champ(lignes[i], 3));
        c.Text = commun::Ansi_Texte(champ(lignes[i], 4));
        section.Champs.push_back(std::move(c));
    }
    return section;
}

QByteArray Section_Texte(const Section_Champs& section)
{
    // The same limit as in Section_Analyse, so a section too long to be read back is refused
    // before it is written.
    if (section.Champs.size() > size_t(Champs_Max))
        commun::Leve(QStringLiteral("Trop de champs : la page en compte %1, au plus %2 sont "
                                    "acceptés")
                         .arg(section.Champs.size())
                         .arg(Champs_Max));
    QByteArray texte = QByteArray::number(section.Taille_Matrice);
    texte += "#\r\n";
    for (const Champ_Lu& c : section.Champs) {
        texte += Ligne_Champ(c.Left, c.Top, c.Width, c.Kind, c.Text);
        texte += "\r\n";
    }
    return texte;
}

// ------------------------------------------------------------------ files

QByteArray Fichier_VersChaine(const QString& chemin)
{
    // Only a missing file (or a link to nothing) reads as empty: a pipe or
    // a device at the path is refused by the read.
    if (!QFileInfo::exists(chemin))
        return QByteArray();
    return Fichier_Lit(chemin);
}

QByteArray Fichier_Lignes(const QString& chemin)
{
    QByteArray texte;
    // Splitting and joining again gives each line a CR LF ending, whatever the text file used. A
    // missing file gives an empty text.
    for (const QByteArray& ligne : commun::Lignes_Liste(Fichier_VersChaine(chemin))) {
        texte += ligne;
        texte += "\r\n";
    }
    return texte;
}

namespace {

QString texteFichierTrop(const QString& chemin)
{
    return QStringLiteral("Fichier trop volumineux : %1 dépasse %2 Mo").arg(chemin).arg(Plafond_Fichier >> 20);
}

} // namespace

QByteArray Fichier_Lit(const QString& chemin)
{
    return commun::Fichier_Lit_Borne(chemin, Plafond_Fichier, texteFichierTrop(chemin));
}

void Stream_FileSauve(const QString& chemin, const QByteArray& octets)
{
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed save
    // leaves the previous file as it was.
    QSaveFile f(chemin);
    if (!f.open(QIODevice::WriteOnly))
        commun::Erreur_Creation(chemin);
    // Cleared so that an older, unrelated error is not reported if the write fails without setting
    // errno; EIO stands in for that case.
    errno = 0;
    if (f.write(octets) != octets.size() || !f.commit()) {
        // Kept before cancelWriting, whose own system calls may change errno.
        const int e = errno ? errno : EIO;
        f.cancelWriting();
        commun::Erreur_ES(e);
    }
}

QByteArray Zlib_Decompresse(const QByteArray& flux, qint64 plafond, qint64* lus)
{
    return commun::Zlib_Decompresse(flux, plafond, texteTropVolumineux(), lus);
}

// ------------------------------------------------------------ single page

QByteArray Page_Code(Forme forme, const QImage& image, const Section_Champs& section)
{
    const QByteArray bmp = Bmp_Ecrit(image);
    // The bitmap form has no place for fields, so the section is ignored.
    if (forme == Forme::Bmp)
        return Zlib_Compresse(bmp);
    // Readers may fall back on searching for the section marker, and a copy of it inside the
    // pixels could then be taken for the end of the picture.
    if (bmp.contains(marqueurChamps()))
        commun::Leve(QStringLiteral("L'image de la page contient le marqueur de la section des "
                                    "champs : la page ne peut pas être enregistrée avec ses "
                                    "données"));
    return Zlib_Compresse(chargeDonnees(bmp, Section_Texte(section)));
}

void CRF_Ecrit(const QString& chemin, Forme forme, const QImage& image,
               const Section_Champs& section)
{
    Stream_FileSauve(chemin, Page_Code(forme, image, section));
}

bool Est_Multi(const QByteArray& fichier)
{
    if (fichier.startsWith(prefixePage()))
        return true;
    // Compressed bytes can contain the multi-page marker by chance, so a file that starts like a
    // zlib stream counts as a single page whatever it contains.
    return !enteteZlib(fichier) && fichier.contains(Marqueur_Multi);
}

Page_Lue Page_Decode(const QByteArray& fichier)
{
    QByteArray charge = commun::Zlib_Decompresse(fichier, Plafond_Inflation, texteTropVolumineux(), nullptr,
                                                 tailleDite);
    Page_Lue page;
    page.forme = formeCharge(charge);
    if (page.forme == Forme::Bmp) {
        page.image = Bmp_Lit_Rendu(charge, 0, charge.size());
        return page;
    }
    // The picture marker is not compared, as the system's writers always
    // put it there.
    const qsizetype debut = std::min(charge.size(), marqueurImage().size());
    // debut was capped at the payload's size, so a payload shorter than the marker gives an empty
    // view here, not an out-of-range slice.
    const QByteArrayView reste = QByteArrayView(charge).sliced(debut);
    const qsizetype fin = finImage(reste);
    if (fin < 0)
        illisible();
    const QList<QByteArray> lignes =
        commun::Lignes_Liste(reste.sliced(fin + marqueurChamps().size()).toByteArray());
    page.section = Section_Analyse(lignes);
    // The raw lines are kept beside the parsed section, with their endings made uniform.
    for (const QByteArray& l : lignes) {
        page.texte += l;
        page.texte += "\r\n";
    }
    // fin is counted from debut, not from the start of the payload, so it is the length of the
    // picture.
    page.image = Bmp_Lit_Rendu(charge, debut, fin);
    return page;
}

Page_Lue Page_Charge(const QString& chemin, const Lecture& lire)
{
    const QByteArray octets = lire(chemin);
    // Checked first so that a multi-page document gets a message naming the file, not a
    // decompression error.
    if (Est_Multi(octets))
        commun::Leve(QStringLiteral("%1 est un document multi-pages, pas une page").arg(chemin));
    return Page_Decode(octets);
}

void Echelles_Page(const QImage& image, double& echelleX, double& echelleY)
{
    // Field coordinates refer to a page 900 pixels wide. An image of that width is used unscaled
    // whatever its height; others are scaled on each axis against 900 x 1273, so 1800 x 2546 gives
    // 2 and 2.
    if (image.width() == 900) {
        echelleX = 1.0;
        echelleY = 1.0;
    } else {
        echelleX = double(image.width()) / 900;
        echelleY = double(image.height()) / 1273;
    }
}

QRect Champ_Rectangle(qint32 left, qint32 top, qint32 width, int hauteur, double echelleX, double echelleY)
{
    // Converting a NaN or an out-of-range double to int is undefined in C++, so NaN becomes 0 and
    // the rest is clamped before the cast. Truncation goes toward zero: 10 * 1.25 = 12.5 gives 12,
    // and -12.5 gives -12.
    auto borne = [](double v) {
        if (!(v == v))
            return 0;
        return int(std::clamp(std::trunc(v), -double(Position_Max), double(Position_Max)));
    };
    return QRect(borne(double(left) * echelleX), borne(double(top) * echelleY),
                 std::max(0, borne(double(width) * echelleX)), hauteur);
}

QSize Cadre_Page(const QSize& image)
{
    // Must agree with Echelles_Page: an unscaled image keeps its own height as the frame, and a
    // scaled one uses the reference height.
    return image.width() == 900 ? QSize(900, image.height()) : QSize(900, 1273);
}

bool Champ_Dans_Cadre(qint32 left, qint32 top, qint32 width, const QSize& cadre)
{
    // A position must be below the frame's size, but a width may equal it: in a frame of 900, left
    // 900 is refused and width 900 accepted.
    return left >= 0 && left < cadre.width() && top >= 0 && top < cadre.height() && width >= 0
        && width <= cadre.width();
}

Section_Champs Coordonnees_Analyse(const QByteArray& octets, const QSize& cadre)
{
    const QList<QByteArray> lignes = commun::Lignes_Liste(octets);
    if (lignes.isEmpty())
        commun::Leve(QStringLiteral("Le fichier de coordonnées ne contient aucune ligne"));
    Section_Champs section = Section_Analyse(lignes);
    // Read again from the text because Taille_Matrice holds 8 bits only: a size of 257 would
    // appear there as 1 and pass the test.
    const qint32 taille = Entier_Lit(champ(lignes[0], 0));
    if (taille < 1 || taille > 255)
        commun::Leve(QStringLiteral("La taille de caractère %1 n'est pas acceptée : de 1 à 255 (ligne 1 de "
                                    "la section des champs)")
                         .arg(taille));
    for (size_t i = 0; i < section.Champs.size(); ++i) {
        const Champ_Lu& c = section.Champs[i];
        if (!Champ_Dans_Cadre(c.Left, c.Top, c.Width, cadre))
            commun::Leve(QStringLiteral("Le champ %1#%2#%3# sort de la page de %4 sur %5 pixels (ligne %6 de "
                                        "la section des champs)")
                             .arg(c.Left)
                             .arg(c.Top)
                             .arg(c.Width)
                             .arg(cadre.width())
                             .arg(cadre.height())
                             .arg(i + 2));
    }
    return section;
}

void CRF_Construit(const QString& cible, const QString& bmp, const QString& coordonnees)
{
    const QByteArray image = Fichier_VersChaine(bmp);
    // A missing bitmap and an empty one both end here, as an opening error.
    if (image.isEmpty())
        commun::Erreur_Ouverture(bmp);
    Bmp_Lit(image);  // a page that could not be opened again is not written
    if (image.contains(marqueurChamps()))
        commun::Leve(QStringLiteral("L'image %1 contient le marqueur de la section des champs : "
                                    "elle ne peut pas servir de page")
                         .arg(bmp));
    // The bitmap's own bytes go into the page, without being decoded and encoded again as
    // Page_Code would do from a QImage.
    Stream_FileSauve(cible, Zlib_Compresse(chargeDonnees(image, Fichier_Lignes(coordonnees))));
}

// ------------------------------------------------------------- multi-page

QByteArray Entete_Page(int k, int n)
{
    // Page 3 of 12 gives the prefix followed by "03/12####". entetePage must accept exactly this
    // layout.
    return prefixePage() + deuxChiffres(k) + '/' + deuxChiffres(n) + "####";
}

QStringList Multi_Trie(QStringList chemins)
{
    QCollator ordre(QLocale(QLocale::French, QLocale::France));
    ordre.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case may compare equal; the stable sort leaves those in the order
    // they were given.
    std::stable_sort(chemins.begin(), chemins.end(),
                     [&](const QString& a, const QString& b) { return ordre.compare(a, b) < 0; });
    return chemins;
}

bool Est_Page_Simple(const QByteArray& fichier)
{
    // A header inside the compressed bytes would make Multi_Decoupe cut the page there, so such a
    // file cannot be joined.
    if (!enteteZlib(fichier) || enteteSuivant(fichier, 0) >= 0)
        return false;
    // Nor may its end and the header that follows it in a document read as
    // a header ("...-04/03" then "####TAV-..."): the page would be cut there.
    if (enteteSuivant(fichier.right(Longueur_Entete - 1) + prefixePage(), 0) >= 0)
        return false;
    // The payload is checked as it inflates, never held whole: its first
    // bytes, its length, and whether the section marker occurs.
    const qsizetype garde = marqueurChamps().size() - 1;
    QByteArray debut, fenetre;
    qint64 longueur = 0;
    bool marqueur = false;
    try {
        commun::Zlib_Inflate(fichier, Plafond_Inflation, texteTropVolumineux(), [&](const char* octets, qsizetype n) {
            const QByteArrayView morceau(octets, n);
            // The first 2048 bytes are enough for the start tests and the header check below, so
            // the rest of the payload is not kept.
            if (debut.size() < 2048)
                debut += morceau.first(std::min<qsizetype>(n, 2048 - debut.size()));
            if (!marqueur) {
                // The second search covers a marker cut between two chunks: if its first 5 bytes
                // ended the previous chunk, they are in fenetre and the rest is at the head of
                // this one.
                marqueur = morceau.contains(marqueurChamps())
                        || (fenetre + morceau.first(std::min(n, garde)).toByteArray()).contains(marqueurChamps());
                // Joined with the old window before trimming, so a marker spread over several very
                // short chunks is still found.
                fenetre = (fenetre + morceau.last(std::min(n, garde)).toByteArray()).right(garde);
            }
            longueur += n;
        });
        if (debut.startsWith("BM")) {
            Bmp_Verifie(debut, longueur);
            return true;
        }
    } catch (const commun::Erreur&) {
        // A damaged stream, a payload over the limit and a bitmap that fails its check all mean
        // "not a page", without an error to the caller.
        return false;
    }
    return debut.startsWith(marqueurImage()) && marqueur;
}

QByteArray Multi_Assemble(const QList<QByteArray>& pages)
{
    // The count is checked before the pages, as testing each page inflates it completely.
    plafondPages(pages.size());
    for (qsizetype k = 0; k < pages.size(); ++k) {
        if (!Est_Page_Simple(pages[k]))
            commun::Leve(QStringLiteral("La page %1 n'est pas un document CERFA d'une page")
                             .arg(k + 1));
    }
    return assemble(pages);
}

QByteArray Multi_Joint(const QStringList& chemins, const Lecture& lire)
{
    plafondPages(chemins.size());
    QList<QByteArray> pages;
    pages.reserve(chemins.size());
    for (const QString& chemin : chemins) {
        QByteArray octets = lire(chemin);
        // Tested as soon as it is read, so the first unsuitable file stops the work and is named
        // in the message.
        if (!Est_Page_Simple(octets))
            commun::Leve(QStringLiteral("%1 n'est pas un document CERFA d'une page").arg(chemin));
        pages.append(std::move(octets));
    }
    return assemble(pages);
}

QList<QByteArray> Multi_Decoupe(const QByteArray& document)
{
    // One pass over the headers: for each page number its first header,
    // and where the next header (of any number) stands after it.
    qsizetype debut[Pages_Max + 1], fin[Pages_Max + 1];
    std::fill(std::begin(debut), std::end(debut), -1);
    // A page with no header after it runs to the end of the document, which is the default here.
    std::fill(std::begin(fin), std::end(fin), document.size());
    int attente = -1;  // the page whose end is the next header
    int numero = 0;
    for (qsizetype i = enteteSuivant(document, 0, &numero); i >= 0;
         i = enteteSuivant(document, i + Longueur_Entete, &numero)) {
        // Any header closes the open page, even one with a repeated or out-of-range number. With
        // 35-byte headers at 0 and 535, page 1 is bytes 35 to 534.
        if (attente >= 0) {
            fin[attente] = i;
            attente = -1;
        }
        // The first header of a number wins; the bytes after a repeated one belong to no page.
        if (numero >= 1 && numero <= Pages_Max && debut[numero] < 0) {
            debut[numero] = i + Longueur_Entete;
            attente = numero;
        }
    }
    QList<QByteArray> pages;
    // Pages come out by number, not by position, and the first missing or empty one ends the list:
    // numbers 1, 2 and 4 give two pages.
    for (int p = 1; p <= Pages_Max && debut[p] >= 0 && fin[p] > debut[p]; ++p)
        pages.append(document.mid(debut[p], fin[p] - debut[p]));
    return pages;
}

// ------------------------------------------------------------- page store

Magasin_Pages Page_Store_Prend(const QString& repertoire)
{
    commun::Dossiers_Prives_Nettoie(QLatin1String(Prefixe_Page_Store_Prive));
    Magasin_Pages store;
    const QString base = commun::Chemin(repertoire, QString::fromLatin1(Nom_Page_Store));
    QString dossier;
    // Several editors may share the folder, so the plain name is tried first, then "-2", "-3" and
    // so on until one can be locked.
    for (int i = 1; i <= Pages_Max && dossier.isEmpty(); ++i) {
        const QString candidat = i == 1 ? base : base + QLatin1Char('-') + QString::number(i);
        auto v = std::make_unique<QLockFile>(candidat + QStringLiteral(".lock"));
        // A running editor's lock is never taken over, however old.
        v->setStaleLockTime(0);
        if (v->tryLock(0)) {
            dossier = candidat;
            // The lock moves into the store and is held as long as the store keeps it, which
            // reserves the folder for this editor.
            store.verrou = std::move(v);
        } else if (v->error() != QLockFile::LockFailedError) {
            // No lock can be made here (a read-only folder): the store
            // cannot be written either; its operations report that.
            dossier = base;
        }
    }
    if (!dossier.isEmpty()) {
        if (commun::Dossier_Travail_Prepare(dossier) != commun::Etat_Dossier::Refuse) {
            // The final slash is needed by Contient, which takes what follows this prefix as a
            // bare file name.
            store.chemin = dossier + QLatin1Char('/');
            return store;
        }
        store.refus = commun::Texte_Dossier_Refuse(QFileInfo(dossier).fileName());
        // The refused folder will not be used, so its lock is released before the private folder
        // replaces it.
        store.verrou.reset();
    }
    // Reached when the folder was refused, or when each candidate name is locked by another
    // editor; in the second case refus stays unset.
    store.prive = std::make_unique<commun::Dossier_Prive>(QLatin1String(Prefixe_Page_Store_Prive));
    store.chemin = store.prive->Chemin();
    return store;
}

QString Page_Fichier(const QString& store, int numero)
{
    if (store.isEmpty())
        return QString();
    return commun::Chemin(store, QStringLiteral("CERFA-Temp-%1.crf")
                                     .arg(QString::fromLatin1(deuxChiffres(numero))));
}

void Page_Store_Vide(const QString& store)
{
    // With no store path, the code below would build "/" and empty that folder.
    if (store.isEmpty())
        return;
    const QString dossier = store.endsWith(QLatin1Char('/')) ? store : store + QLatin1Char('/');
    commun::Repertoire_Cree(dossier);
    commun::Repertoire_Vide(dossier);
}

int Page_Store_Nombre(const QString& store)
{
    int n = 0;
    // Counts without gaps from page 1: if files 1, 2 and 4 exist, the result is 2. An empty store
    // path gives 0.
    while (n < Pages_Max && QFileInfo(Page_Fichier(store, n + 1)).isFile())
        ++n;
    return n;
}

bool Magasin_Pages::Contient(const QString& fichier) const
{
    // True for files directly in the store, not in a subfolder. The test is on the text of the
    // path, so callers should build it with Page_Fichier from chemin.
    return !chemin.isEmpty() && fichier.startsWith(chemin) && !fichier.sliced(chemin.size()).contains(QLatin1Char('/'));
}

void Magasin_Pages::Ecrit(const QString& fichier, const QByteArray& octets)
{
    if (!Contient(fichier)) {
        Stream_FileSauve(fichier, octets);
        return;
    }
    commun::Fichier_Ecrit_Dans(fichier, octets);
    // The copy is recorded after the write has returned, and is what retablit restores from.
    m_pages[fichier] = octets;
}

void Magasin_Pages::retablit(const QString& fichier)
{
    const auto page = m_pages.find(fichier);
    // If a symbolic link has taken the place of a page this object wrote, the page is written
    // again from its copy. A missing file is left missing, and a page without a copy is left as it
    // is.
    if (page != m_pages.end() && QFileInfo(fichier).isSymLink())
        commun::Fichier_Ecrit_Dans(fichier, page->second);
}

QByteArray Magasin_Pages::Lit(const QString& fichier)
{
    if (!Contient(fichier))
        return Fichier_Lit(fichier);
    retablit(fichier);
    return commun::Fichier_Lit_Dans(fichier, Plafond_Fichier, texteFichierTrop(fichier));
}

bool Magasin_Pages::Presente(const QString& fichier)
{
    if (!Contient(fichier))
        return QFileInfo(fichier).isFile();
    retablit(fichier);
    const QFileInfo f(fichier);
    // isFile follows links, so the second test is needed: a link that could not be replaced for
    // lack of a copy does not count as a page.
    return f.isFile() && !f.isSymLink();
}

void Magasin_Pages::Vide()
{
    // The copies go with the files; otherwise retablit could bring back a page of the previous
    // document.
    m_pages.clear();
    Page_Store_Vide(chemin);
}

int Multi_Charge(const QByteArray& document, Magasin_Pages& store)
{
    // Splitting comes before the store is emptied, so an unreadable document leaves the pages
    // already there untouched.
    const QList<QByteArray> pages = Multi_Decoupe(document);
    if (pages.isEmpty())
        commun::Leve(QStringLiteral("Document multi-pages illisible : sa page 01 est introuvable"));
    if (store.chemin.isEmpty())
        commun::Leve(QStringLiteral("Aucun dossier de pages utilisable pour ce document multi-pages"));
    // Leftover files would be counted with the new ones: after a document of five pages, one of
    // three would still give 5 in Page_Store_Nombre.
    store.Vide();
    for (int p = 1; p <= int(pages.size()); ++p)
        store.Ecrit(Page_Fichier(store.chemin, p), pages[p - 1]);
    return int(pages.size());
}

int Multi_Charge(const QByteArray& document, const QString& store)
{
    Magasin_Pages magasin;
    // An empty path stays empty, so the call below refuses it; adding the slash would turn it into
    // the root folder. The temporary object takes no lock, and its page copies are dropped on
    // return.
    magasin.chemin = store.isEmpty() || store.endsWith(QLatin1Char('/')) ? store : store + QLatin1Char('/');
    return Multi_Charge(document, magasin);
}

} // namespace cerfa

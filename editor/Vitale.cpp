/*
 * Reads a block of bytes through a library loaded at run time and turns its tagged text into
 * persons. Vitale_Lecture makes the one pass through the library; Vitale_Idents cuts a text into
 * ident elements with a display line for each, and Vitale_Lit makes a Vitale_Personne of one
 * ident. Both rest on XML_Balise, a plain byte search rather than an XML parser: a tag with
 * attributes is not found. The work stays in bytes until Vitale_Lit converts the finished fields.
 */
#include "Vitale.h"

#include "Lignes.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "TAVStream.h"

#include <QFile>

#include <dlfcn.h>

#include <vector>

namespace cerfa {

// The function pointers lead into the library, so none may be called after this.
Api_Vitale::~Api_Vitale()
{
    if (handle)
        dlclose(handle);
}

std::unique_ptr<Api_Vitale> Vitale_ChargeApi(const QString& chemin)
{
    const QByteArray nom = QFile::encodeName(chemin);
    // RTLD_NOW makes a library with unresolved symbols fail here rather than in the middle of a
    // reading.
    void* h = dlopen(nom.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return nullptr;
    auto api = std::make_unique<Api_Vitale>();
    api->handle = h;
    // dlsym gives null for a missing name; Vitale_Lecture checks complete() before calling through
    // these pointers.
    api->Hn_LectureVitale = reinterpret_cast<Hn_LectureVitale_t>(dlsym(h, "Hn_LectureVitale"));
    api->Hn_Init = reinterpret_cast<Hn_Init_t>(dlsym(h, "Hn_Init"));
    api->Hn_Finir = reinterpret_cast<Hn_Finir_t>(dlsym(h, "Hn_Finir"));
    return api;
}

std::optional<QByteArray> Vitale_Lecture(const QString& dossierApi)
{
    const std::unique_ptr<Api_Vitale> api = Vitale_ChargeApi(dossierApi + QLatin1String(Nom_Api_Lec));
    if (!api || !api->complete())
        return std::nullopt;
    const QByteArray dossier = QFile::encodeName(dossierApi);
    std::int32_t variable = 0;
    std::int32_t erreur = 0;
    if (api->Hn_Init(dossier.constData(), &variable, &erreur) != 0)
        return std::nullopt;
    std::vector<std::uint8_t> tampon(size_t(Taille_Tampon_Vitale), 0);
    // Goes in as the buffer's capacity and comes back as the length read, which is checked against
    // the buffer before the copy.
    std::int32_t taille = Taille_Tampon_Vitale;
    erreur = 0;
    const std::int32_t retour = api->Hn_LectureVitale(0, tampon.data(), &taille, &variable, &erreur);
    std::optional<QByteArray> octets;
    if (retour == Lecture_Faite && taille >= 0 && taille <= Taille_Tampon_Vitale)
        octets = QByteArray(reinterpret_cast<const char*>(tampon.data()), taille);
    erreur = 0;
    // Once Hn_Init has succeeded this runs whether or not the reading did. The bytes were copied,
    // so they outlive the buffer and the library.
    api->Hn_Finir(&erreur);
    return octets;
}

QByteArray Vitale_Texte(const QByteArray& octets)
{
    return commun::Lignes_Liste(octets).join("\r\n");
}

// With S = "<a>xy</a>" and Tag "a", p1 = 1, p2 = 6 and debut = 4, which gives "xy"; Mode "0" then
// removes positions 1 to 9 from S. An empty element and an absent one both return an empty string.
// The first closing tag counts, so an element nested in another of its name is cut short.
QByteArray XML_Balise(QByteArray& S, const QByteArray& Tag, const QByteArray& Mode)
{
    // Positions counted from 1, 0 when absent, as the system counts them.
    const qsizetype p1 = S.indexOf('<' + Tag + '>') + 1;
    const qsizetype p2 = S.indexOf("</" + Tag + '>') + 1;
    if (p1 == 0)
        return QByteArray();
    const qsizetype debut = p1 + Tag.size() + 2;
    QByteArray R;
    if (p2 > debut)
        R = S.mid(debut - 1, p2 - debut);
    if (Mode == "0") {
        const qsizetype fin = std::min<qsizetype>(p2 + Tag.size() + 2, S.size());
        if (fin >= p1)
            S.remove(p1 - 1, fin - p1 + 1);
    }
    return R;
}

Vitale_Liste Vitale_Idents(QByteArray texte)
{
    Vitale_Liste liste;
    // Each pass removes the ident it found, so the search moves on; an empty ident ends the list
    // as a missing one does.
    while (liste.idents.size() < Idents_Max) {
        QByteArray ident = XML_Balise(texte, "ident", "0");
        if (ident.isEmpty())
            break;
        liste.lignes.append(commun::Chaine_Largeur(XML_Balise(ident, "nomUsuel", "1"), 20)
                            + commun::Chaine_Largeur(XML_Balise(ident, "prenomUsuel", "1"), 20));
        liste.idents.append(ident);
        // Called only for its removal: the first amo element left in the text goes, so an ident
        // inside it is not listed.
        XML_Balise(texte, "amo", "0");
    }
    return liste;
}

QByteArray Vitale_Prenom(QByteArray prenom)
{
    // Only ASCII letters change, and only the first byte is raised again: "JEAN-PIERRE" becomes
    // "Jean-pierre".
    for (char& c : prenom)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (!prenom.isEmpty() && prenom[0] >= 'a' && prenom[0] <= 'z')
        prenom[0] = char(prenom[0] - 'a' + 'A');
    return prenom;
}

namespace {
bool chiffre(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

QByteArray Vitale_Naissance(const QByteArray& date, int annee)
{
    if (date.size() == 6) {
        if (!chiffre(date[0]) || !chiffre(date[1]))
            return QByteArray();
        const int yy = (date[0] - '0') * 10 + (date[1] - '0');
        // Kept within 0 .. 99 even for a negative year. With annee 2024, "240315" gives 15/03/2024
        // and "250315" gives 15/03/1925.
        const int courante = ((annee % 100) + 100) % 100;
        const QByteArray siecle = yy <= courante ? "20" : "19";
        return date.mid(4, 2) + '/' + date.mid(2, 2) + '/' + siecle + date.left(2);
    }
    // Eight bytes are taken as day, month, year: "15031985" gives 15/03/1985. Other lengths give
    // an empty text.
    if (date.size() == 8)
        return date.left(2) + '/' + date.mid(2, 2) + '/' + date.mid(4, 4);
    return QByteArray();
}

QByteArray Vitale_Immat(const QByteArray& nir)
{
    return nir.left(13);
}

QByteArray Vitale_Cle(const QByteArray& nir)
{
    // The byte at index 13 is passed over: "1234567890123 45" gives "45" here and the first 13
    // digits in Vitale_Immat.
    return nir.size() < 15 ? QByteArray() : nir.mid(14, 2);
}

Vitale_Personne Vitale_Lit(const QByteArray& ident, int annee)
{
    // Each element from a fresh copy of the ident, as the system takes them.
    auto element = [&](const char* tag) {
        QByteArray copie = ident;
        return XML_Balise(copie, tag, "1");
    };
    QByteArray naissance = element("naissance");
    // dateEnCarte wins over date. Mode "1" leaves naissance whole, so the second search still sees
    // all of it.
    QByteArray date = XML_Balise(naissance, "dateEnCarte", "1");
    if (date.isEmpty())
        date = XML_Balise(naissance, "date", "1");
    const QByteArray nir = element("nir");
    Vitale_Personne p;
    p.Nom = commun::Ansi_Texte(element("nomUsuel"));
    p.Prenom = commun::Ansi_Texte(Vitale_Prenom(element("prenomUsuel")));
    p.Naissance = commun::Ansi_Texte(Vitale_Naissance(date, annee));
    p.Immat = commun::Ansi_Texte(Vitale_Immat(nir));
    p.Cle = commun::Ansi_Texte(Vitale_Cle(nir));
    return p;
}

} // namespace cerfa

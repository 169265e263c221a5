// The Vitale card: the stand-in library driven by its settings and checked
// against its journal, the card's text read into persons, the value forms,
// and hostile cards.
#include "Plateforme.h"
#include "TestOutils.h"
#include "Vitale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace cerfa;

namespace {

QString cartes()
{
    // The trailing slash matters: callers append a file name directly to this path.
    return tavtest::Dossier_Tav() + QStringLiteral("/@Api/");
}

// A folder of its own holding a library and its settings.
class Api : public ::testing::Test {
protected:
    // The folder has to exist before any copy or write into it, since QFile::copy creates no
    // directories. The journal is only named here; it stays absent until a call to the library
    // writes to it.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dossier = tmp.path() + QStringLiteral("/@Api/");
        QDir().mkpath(dossier);
        journal = dossier + QStringLiteral("journal.txt");
    }
    // QFile::copy refuses to overwrite, so a test that installs a second library must first remove
    // the one in place. The ASSERT leaves only this helper: after a failed copy the test body
    // still goes on.
    void installe(const QString& bibliotheque = cartes() + QLatin1String(Nom_Api_Lec))
    {
        ASSERT_TRUE(QFile::copy(bibliotheque, dossier + QLatin1String(Nom_Api_Lec)));
    }
    // The journal setting comes first in each file, and its name is relative: the tests expect the
    // library to resolve it against its own folder, where appels() reads it.
    void reglages(const QByteArray& lignes)
    {
        tavtest::Ecrit(dossier + QStringLiteral("api_lec.ini"), "journal=journal.txt\n" + lignes);
    }
    // Splitting "a\nb\n" leaves an empty last piece, which is removed so that the list size equals
    // the number of journal lines. An empty journal likewise gives an empty list, not a list of
    // one empty line.
    QList<QByteArray> appels() const
    {
        QList<QByteArray> l = tavtest::Lit(journal).split('\n');
        l.removeAll(QByteArray());
        return l;
    }
    QTemporaryDir tmp;
    QString dossier, journal;
};

// Checks both sides of the exchange: the bytes returned equal the file's, and the journal shows
// initialisation, reading and closing in that order. The reading is entered with size and error at
// 0 and a capacity of 102400, and 104 is the code that comes with data.
TEST_F(Api, LaCarteLueEstCelleDuFichierEtChaqueAppelPorteSesArguments)
{
    installe();
    ASSERT_TRUE(QFile::copy(cartes() + QStringLiteral("Carte-3.xml"), dossier + QStringLiteral("Carte-3.xml")));
    reglages("carte=Carte-3.xml\n");
    const std::optional<QByteArray> octets = Vitale_Lecture(dossier);
    ASSERT_TRUE(octets);
    EXPECT_EQ(*octets, tavtest::Lit(dossier + QStringLiteral("Carte-3.xml")));
    const QByteArray d = QFile::encodeName(dossier);
    EXPECT_EQ(appels(), (QList<QByteArray>{
                            "Hn_Init dossier=" + d + " erreur_in=0",
                            "Hn_LectureVitale zero=0 taille_in=102400 erreur_in=0",
                            "Hn_LectureVitale -> 104 taille=" + QByteArray::number(octets->size()),
                            "Hn_Finir erreur_in=0"}));
}

// Each setting, what the reading gives and which calls were made.
TEST_F(Api, ChaqueReglageDonneSaLecture)
{
    // One run of the reading: the settings appended after the journal line, whether bytes must
    // come back, and the calls expected, in order.
    struct Cas {
        const char* nom;
        QByteArray reglages;
        bool donnees;
        QList<QByteArray> debuts;  // each call's journal line starts so
    };
    // An absolute path, so the card is read where it stands and need not be copied beside the
    // library.
    const QByteArray carte = "carte=" + QFile::encodeName(cartes()) + "Carte-1.xml\n";
    // A failed Hn_Init ends the sequence at once, without Hn_Finir; after a successful one,
    // Hn_Finir follows even when the reading fails. Code 104 alone is not enough: the announced
    // size must also fit the buffer, so 102400 is accepted while 102401 and -1 give no data.
    const QList<Cas> cas = {
        {"sans carte", "", false, {"Hn_Init", "Hn_LectureVitale zero", "Hn_LectureVitale -> 101", "Hn_Finir"}},
        {"init=1", carte + "init=1\n", false, {"Hn_Init"}},
        {"lecture=103", carte + "lecture=103\n", false,
         {"Hn_Init", "Hn_LectureVitale zero", "Hn_LectureVitale -> 103", "Hn_Finir"}},
        {"taille=-1", carte + "taille=-1\n", false,
         {"Hn_Init", "Hn_LectureVitale zero", "Hn_LectureVitale -> 104 taille=-1", "Hn_Finir"}},
        {"taille=102401", carte + "taille=102401\n", false,
         {"Hn_Init", "Hn_LectureVitale zero", "Hn_LectureVitale -> 104 taille=102401", "Hn_Finir"}},
        {"taille=102400", carte + "taille=102400\n", true,
         {"Hn_Init", "Hn_LectureVitale zero", "Hn_LectureVitale -> 104 taille=102400", "Hn_Finir"}},
    };
    installe();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The journal is opened for appending, so the lines of the previous case would otherwise
        // be counted with this one's.
        QFile::remove(journal);
        reglages(c.reglages);
        const std::optional<QByteArray> octets = Vitale_Lecture(dossier);
        EXPECT_EQ(bool(octets), c.donnees);
        const QList<QByteArray> l = appels();
        // This must be fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(l.size(), c.debuts.size()) << tavtest::Lit(journal).toStdString();
        for (int i = 0; i < l.size(); ++i)
            EXPECT_TRUE(l[i].startsWith(c.debuts[i])) << l[i].toStdString();
        for (const QByteArray& ligne : l)
            EXPECT_FALSE(ligne.startsWith("ARG_INVALIDE")) << ligne.toStdString();
    }
}

// The announced size, not the card's real length, decides how many bytes are returned. With three
// bytes more than the card, the result ends with the filler "ZZZ"; with taille=10, only the first
// ten bytes come back.
TEST_F(Api, LaTailleAnnonceeEstCeQuiEstPrisLeRemplissageCompris)
{
    installe();
    const QByteArray carte = tavtest::Lit(cartes() + QStringLiteral("Carte-1.xml"));
    reglages("carte=" + QFile::encodeName(cartes()) + "Carte-1.xml\ntaille="
             + QByteArray::number(carte.size() + 3) + "\n");
    EXPECT_EQ(Vitale_Lecture(dossier), carte + "ZZZ");
    reglages("carte=" + QFile::encodeName(cartes()) + "Carte-1.xml\ntaille=10\n");
    EXPECT_EQ(Vitale_Lecture(dossier), carte.left(10));
}

TEST_F(Api, SansBibliothequeOuSansPointDEntreeRienNEstAppele)
{
    // Settings are written before any library exists, so a call made by mistake would leave a
    // trace in the journal.
    reglages("carte=" + QFile::encodeName(cartes()) + "Carte-1.xml\n");
    EXPECT_FALSE(Vitale_Lecture(dossier));  // no library
    // The library's path comes from the environment; if the variable is unset, the path is empty
    // and the copy inside installe() fails the test.
    installe(qEnvironmentVariable("TAV_API_LEC_SANS_FINIR"));
    EXPECT_FALSE(Vitale_Lecture(dossier));
    // An empty journal proves more than a failed reading: not even Hn_Init was called before the
    // library was turned down.
    EXPECT_TRUE(appels().isEmpty());
    // Not a library at all.
    QFile::remove(dossier + QLatin1String(Nom_Api_Lec));
    // A plain text file under the library's name: loading must fail and yield no data, like a
    // missing library.
    tavtest::Ecrit(dossier + QLatin1String(Nom_Api_Lec), "pas une bibliotheque");
    EXPECT_FALSE(Vitale_Lecture(dossier));
}

// ------------------------------------------------------------- XML_Balise

TEST(XML_Balise, ElementRetireOuLaisseSelonLeMode)
{
    // S is the text given and reste what it must hold afterwards, since XML_Balise edits its first
    // argument; R is the content returned.
    struct Cas {
        QByteArray S, tag, mode, R, reste;
    };
    // Mode "0" cuts the element out of the text and mode "1" leaves it. The first opening tag
    // pairs with the first closing tag, so nested idents return "<ident>A" and leave "</ident>". A
    // closing tag ahead of the opening one, or an opening tag with attributes, gives an empty
    // result and an unchanged text. Entities are not decoded, and "date" does not match
    // "dateEnCarte".
    const QList<Cas> cas = {
        {"a<x>1</x>b<x>2</x>", "x", "1", "1", "a<x>1</x>b<x>2</x>"},
        {"a<x>1</x>b<x>2</x>", "x", "0", "1", "ab<x>2</x>"},
        {"<ident><ident>A</ident></ident>", "ident", "0", "<ident>A", "</ident>"},
        {"</ident><ident>A</ident>", "ident", "0", "", "</ident><ident>A</ident>"},
        {"<ident id=\"1\">A</ident>", "ident", "0", "", "<ident id=\"1\">A</ident>"},
        {"<x></x>rest", "x", "0", "", "rest"},
        {"<x>sans fin", "x", "0", "", "sans fin"},  // the system's range: the opening tag goes
        {"", "x", "0", "", ""},
        {"<x>&amp;</x>", "x", "1", "&amp;", "<x>&amp;</x>"},
        {"<dateEnCarte>1</dateEnCarte><date>2</date>", "date", "1", "2",
         "<dateEnCarte>1</dateEnCarte><date>2</date>"},
    };
    for (const Cas& c : cas) {
        // A fresh copy, so that the failure messages can still show the original text.
        QByteArray s = c.S;
        EXPECT_EQ(XML_Balise(s, c.tag, c.mode), c.R) << c.S.toStdString();
        EXPECT_EQ(s, c.reste) << c.S.toStdString();
    }
}

// ------------------------------------------------------------- value forms

TEST(Vitale_Formes, PrenomDateImmatriculationCle)
{
    // The first character is kept and only unaccented letters after it are lowered; a hyphen does
    // not start a new capital.
    EXPECT_EQ(Vitale_Prenom("MARIE-CLAIRE"), "Marie-claire");
    EXPECT_EQ(Vitale_Prenom(commun::Texte_Ansi(QStringLiteral("HÉLÈNE"))),
              commun::Texte_Ansi(QStringLiteral("HÉlÈne")));
    EXPECT_EQ(Vitale_Prenom(commun::Texte_Ansi(QStringLiteral("ÉLODIE"))),
              commun::Texte_Ansi(QStringLiteral("Élodie")));
    EXPECT_EQ(Vitale_Prenom(""), "");

    // annee is the current year handed to the function, which keeps the century choice independent
    // of the clock.
    struct Date {
        QByteArray texte;
        int annee;
        QByteArray attendu;
    };
    // Six digits are read as year, month, day. A two-digit year up to that of annee falls in the
    // 2000s, a later one in the 1900s: with 2026, 26 gives 2026 and 27 gives 1927; with 2014, 15
    // gives 1915. Eight digits are day, month and full year. Another length or a non-digit gives
    // an empty date.
    const QList<Date> dates = {
        {"850312", 2026, "12/03/1985"}, {"140312", 2026, "12/03/2014"},
        {"150312", 2026, "12/03/2015"}, {"260312", 2026, "12/03/2026"},
        {"270312", 2026, "12/03/1927"}, {"150312", 2014, "12/03/1915"},
        {"000101", 2000, "01/01/2000"}, {"12031985", 2026, "12/03/1985"},
        {"8A0312", 2026, ""},           {" 50312", 2026, ""},
        {"1985-03-12", 2026, ""},       {"", 2026, ""},
        {"12345", 2026, ""},
    };
    for (const Date& d : dates)
        EXPECT_EQ(Vitale_Naissance(d.texte, d.annee), d.attendu) << d.texte.toStdString() << " " << d.annee;

    // The number is the first 13 characters, or fewer if the text is short. The key skips the 14th
    // character and takes up to two: 14 characters give no key, 15 give one digit.
    EXPECT_EQ(Vitale_Immat("1850375123456 78"), "1850375123456");
    EXPECT_EQ(Vitale_Cle("1850375123456 78"), "78");
    EXPECT_EQ(Vitale_Immat("18503"), "18503");
    EXPECT_EQ(Vitale_Cle("18503751234567"), "");
    EXPECT_EQ(Vitale_Cle("185037512345678"), "8");
}

// dateEnCarte wins when both dates are present; an empty one falls back to date, and with neither
// the birth date is empty.
TEST(Vitale_Formes, DateEnCarteGagneSurDate)
{
    const QByteArray avec = "<nomUsuel>N</nomUsuel><naissance><date>01011990</date>"
                            "<dateEnCarte>850312</dateEnCarte></naissance>";
    const QByteArray vide = "<naissance><date>01011990</date><dateEnCarte></dateEnCarte></naissance>";
    EXPECT_EQ(Vitale_Lit(avec, 2026).Naissance, QStringLiteral("12/03/1985"));
    EXPECT_EQ(Vitale_Lit(vide, 2026).Naissance, QStringLiteral("01/01/1990"));
    EXPECT_EQ(Vitale_Lit("<nomUsuel>N</nomUsuel>", 2026).Naissance, QString());
}

// ------------------------------------------------------------- the cards

TEST(Vitale_Cartes, LesTroisCartesDExemple)
{
    // Follows the full path from file bytes to cleaned text to the list of persons.
    const auto lit = [](const char* nom) {
        return Vitale_Idents(Vitale_Texte(tavtest::Lit(cartes() + QLatin1String(nom))));
    };
    const Vitale_Liste une = lit("Carte-1.xml");
    ASSERT_EQ(une.idents.size(), 1);
    // Each list line has two columns, name then first name, padded with spaces to 20 characters
    // each.
    EXPECT_EQ(une.lignes[0], "DUBOIS              ANNE                ");

    const Vitale_Liste trois = lit("Carte-3.xml");
    ASSERT_EQ(trois.idents.size(), 3);
    const Vitale_Personne assure = Vitale_Lit(trois.idents[0], 2026);
    EXPECT_EQ(assure.Nom, QStringLiteral("MARTIN"));
    EXPECT_EQ(assure.Prenom, QStringLiteral("Jean-pierre"));
    EXPECT_EQ(assure.Naissance, QStringLiteral("12/03/1985"));
    EXPECT_EQ(assure.Immat, QStringLiteral("1850375123456"));
    EXPECT_EQ(assure.Cle, QStringLiteral("78"));
    EXPECT_EQ(Vitale_Lit(trois.idents[1], 2026).Naissance, QStringLiteral("21/05/1987"));
    const Vitale_Personne troisieme = Vitale_Lit(trois.idents[2], 2026);
    EXPECT_EQ(troisieme.Prenom, QStringLiteral("Élodie"));
    EXPECT_EQ(troisieme.Naissance, QStringLiteral("03/09/2014"));
    EXPECT_EQ(commun::Ansi_Texte(trois.lignes[2]), QStringLiteral("MARTIN              ÉLODIE              "));

    const Vitale_Liste vingt = lit("Carte-21.xml");
    // The list stops at Idents_Max even if the card holds more persons.
    ASSERT_EQ(vingt.idents.size(), Idents_Max);
    // Entry i carries the number i + 1 on two digits, so index 1 must show ENFANT02; the first
    // entry is left out of this check.
    for (int i = 1; i < Idents_Max; ++i)
        EXPECT_TRUE(vingt.lignes[i].contains("ENFANT" + QByteArray::number(i + 1).rightJustified(2, '0')));
}

TEST(Vitale_Cartes, LeTexteSeLitCommeUnFichierDeLignes)
{
    // The length 17 is explicit because the literal contains a NUL, at which a plain conversion
    // would stop. Each kind of line ending becomes "\r\n", and what follows the NUL is dropped.
    EXPECT_EQ(Vitale_Texte(QByteArray("a\nb\rc\r\nd\0e<ident>", 17)), "a\r\nb\r\nc\r\nd");
}

// Hostile cards give a list (perhaps empty), never a crash or a runaway.
TEST(Vitale_Cartes, CartesHostiles)
{
    // Each element is 16 bytes, so the loop fills the buffer as far as whole elements allow.
    QByteArray pleine;
    while (pleine.size() + 16 <= Taille_Tampon_Vitale)
        pleine += "<ident>x</ident>";
    QByteArray vingtEtUn;
    for (int i = 1; i <= 21; ++i)
        vingtEtUn += "<ident><nomUsuel>P" + QByteArray::number(i) + "</nomUsuel></ident><amo>a</amo>";
    struct Cas {
        const char* nom;
        QByteArray texte;
        int idents;
    };
    // The NUL cuts the text before the closing tag, so that ident does not count. An empty ident
    // ends the list, which hides the valid one behind it. An unclosed amo does not lose the person
    // read before it.
    const QList<Cas> cas = {
        {"102400 octets", pleine, Idents_Max},
        {"sans ident", "<carte><amo>x</amo></carte>", 0},
        {"21 idents", vingtEtUn, Idents_Max},
        {"emboites", "<ident><ident>A</ident></ident>", 1},
        {"non fermes", "<ident><nomUsuel>A", 0},
        {"NUL", QByteArray("<ident>A\0</ident>", 17), 0},
        {"ident vide d'abord", "<ident></ident><ident>B</ident>", 0},
        {"annee 8A", "<ident><naissance><dateEnCarte>8A0312</dateEnCarte></naissance></ident>", 1},
        {"amo sans fin", "<ident>A</ident><amo>", 1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const Vitale_Liste l = Vitale_Idents(Vitale_Texte(c.texte));
        // Both sizes are checked because idents and lignes are parallel lists: entry i of one
        // describes entry i of the other.
        ASSERT_EQ(l.idents.size(), c.idents);
        ASSERT_EQ(l.lignes.size(), c.idents);
        for (const QByteArray& ident : l.idents)
            EXPECT_TRUE(Vitale_Lit(ident, 2026).Naissance.isEmpty());
    }
    // Index 19 must be the twentieth person, which shows that the cap keeps the first entries in
    // card order.
    const Vitale_Liste l = Vitale_Idents(vingtEtUn);
    EXPECT_TRUE(l.lignes[19].startsWith("P20 "));
}

} // namespace

/*
 * Checks the text, path, number, folder and process helpers, largely through tables of inputs and
 * expected results. A global environment prepares the locale and then the application object
 * before the first test, so number formatting meets a decimal comma where possible and the window
 * tests have an event loop. Folder tests work in a temporary folder of their own; those about
 * links keep witness files in a second one and read them afterwards to show that no link was
 * followed. Process tests start small shell scripts whose output, duration or exit code shows how
 * they were launched.
 */
#include "Dialogues.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace commun;
using tavtest::Ecrit;
using tavtest::Lit;

namespace {

// Every test of this program runs as a French user would run the programs:
// a fr_FR locale (built into a private folder when the machine has
// localedef) and an application object, which makes Qt apply the locale
// to the C library.
class Francais : public ::testing::Environment {
public:
    // The variables have to be set before the application object is built, because its constructor
    // is what applies the locale. If localedef is missing or produces nothing, they are left alone
    // and the tests run in the machine's own locale.
    void SetUp() override
    {
        m_locales = std::make_unique<QTemporaryDir>();
        QProcess p;
        p.start("localedef", {"-i", "fr_FR", "-f", "UTF-8", m_locales->filePath("fr_FR.UTF-8")});
        // The exit code is not consulted: a normal end and the presence of the compiled folder
        // decide.
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit
            && QFileInfo(m_locales->filePath("fr_FR.UTF-8")).isDir()) {
            qputenv("LOCPATH", m_locales->path().toUtf8());
            qputenv("LC_ALL", "fr_FR.UTF-8");
        }
        // These are static because QApplication keeps a reference to argc and uses argv for as
        // long as it lives, which is beyond this method.
        static int argc = 1;
        static char nom[] = "test_MedOutil";
        static char* argv[] = {nom, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    // The application is destroyed here, while the program is still running normally, not during
    // the destruction of static objects.
    void TearDown() override { m_app.reset(); }

    static bool virguleActive()
    {
        // Looks at what the C library really prints instead of at the locale's name: 0.5 gives
        // "0,50" only when the comma is in force.
        char tampon[16];
        std::snprintf(tampon, sizeof tampon, "%.2f", 0.5);
        return QByteArray(tampon) == "0,50";
    }

private:
    std::unique_ptr<QTemporaryDir> m_locales;
    std::unique_ptr<QApplication> m_app;
};

// Registered while static objects are initialised, hence before any test runs. Gtest takes
// ownership of the object and deletes it, so nothing here may.
const auto* const kFrancais = ::testing::AddGlobalTestEnvironment(new Francais);

} // namespace

TEST(Chaines, ChampsSepares)
{
    struct Cas {
        QByteArray texte;
        quint16 index;
        QByteArray attendu;
    };
    // Fields are numbered from 0, and an empty one between two separators counts. A final
    // separator opens no further content, and an index past the end gives an empty text, up to
    // 65535, the largest the type holds. In the last row the literal is split because "\xE9" would
    // otherwise take the letters "dec" as more hexadecimal digits.
    const Cas cas[] = {
        {"10#20#30#Nom#Texte#", 0, "10"},
        {"10#20#30#Nom#Texte#", 3, "Nom"},
        {"10#20#30#Nom#Texte#", 4, "Texte"},
        {"10#20#30#Nom#Texte#", 5, ""},
        {"#x", 0, ""},
        {"#x", 1, "x"},
        {"a#b#", 1, "b"},
        {"a#b#", 2, ""},
        {"a#b", 1, "b"},
        {"a#b", 2, ""},
        {"a##b", 1, ""},
        {"a##b", 2, "b"},
        {"", 0, ""},
        {"", 3, ""},
        {"a#b", 65535, ""},
        {"M\xE9" "decin#\xE9t\xE9#", 1, "\xE9t\xE9"},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(Chaine_Champ(c.texte, '#', c.index), c.attendu) << c.texte.toStdString() << " " << c.index;
}

TEST(Chaines, LargeurZerosEspacesMajuscules)
{
    // The result has exactly the width asked for: longer texts are cut and shorter ones filled
    // with spaces on the right.
    EXPECT_EQ(Chaine_Largeur("ABCDEFGHIJKLMNOPQRSTUVWXY", 20), QByteArray("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(Chaine_Largeur("Eve", 20), QByteArray("Eve") + QByteArray(17, ' '));
    EXPECT_EQ(Chaine_Largeur("Eve", 0), QByteArray());
    // The width counts characters in the QString form: "Élodie Dupont-Hébert" is 20 characters,
    // though 22 bytes in UTF-8.
    EXPECT_EQ(Chaine_Largeur(QString::fromUtf8("Élodie Dupont-Hébert, née Martin"), 20),
              QString::fromUtf8("Élodie Dupont-Hébert"));

    struct Zero {
        const char* texte;
        const char* attendu;
    };
    // The width is a minimum: "123" keeps its three characters, an empty text becomes "00", and
    // nothing checks that the text is a number ("x" gives "0x").
    for (const Zero& z : {Zero{"7", "07"}, Zero{"12", "12"}, Zero{"123", "123"}, Zero{"", "00"},
                          Zero{"100", "100"}, Zero{"x", "0x"}})
        EXPECT_EQ(Chaine_Zeros(z.texte, 2), QByteArray(z.attendu)) << z.texte;
    EXPECT_EQ(Chaine_Zeros(QString("5"), 2), QString("05"));

    EXPECT_EQ(Chaine_EspacesDebut("   a b "), QByteArray("a b "));
    EXPECT_EQ(Chaine_EspacesDebut("     "), QByteArray());
    EXPECT_EQ(Chaine_EspacesDebut(""), QByteArray());
    // Only spaces are removed; a tab ends the run, and the space after it stays.
    EXPECT_EQ(Chaine_EspacesDebut(" \t x"), QByteArray("\t x"));
    EXPECT_EQ(Chaine_EspacesDebut(QString("  x")), QString("x"));

    // Longer than 65,536 characters; only a to z change.
    QByteArray long_(70001, 'q');
    long_[0] = '\xE9';
    // The last character sits at index 70000, which a 16-bit counter would wrap to 4464.
    long_[70000] = 'Z';
    const QByteArray haut = Chaine_Majuscules(long_);
    ASSERT_EQ(haut.size(), long_.size());
    EXPECT_EQ(haut.at(0), '\xE9');
    EXPECT_EQ(haut.mid(1, 69999), QByteArray(69999, 'Q'));
    EXPECT_EQ(haut.at(70000), 'Z');
    // The characters around the letters in ASCII must stay: subtracting 32 one position too far
    // would turn "`" into "@" or "{" into "[".
    EXPECT_EQ(Chaine_UpCase("smime-type=signed-data; [{}]`@"), QByteArray("SMIME-TYPE=SIGNED-DATA; [{}]`@"));
    EXPECT_EQ(Chaine_Majuscules(QString::fromUtf8("été ok")), QString::fromUtf8("éTé OK"));
}

TEST(Chaines, OctetDeDeuxChiffresHexa)
{
    // The first digit is the high half: 4 * 16 + 10 = 74, that is 0x4A. Both cases are accepted.
    EXPECT_EQ(Octet_Hexa('4', 'a'), 0x4A);
    EXPECT_EQ(Octet_Hexa('F', 'f'), 0xFF);
    EXPECT_EQ(Octet_Hexa('0', '0'), 0);
    // The neighbours of each range of digits in ASCII.
    for (char c : {'/', ':', '@', 'G', '`', 'g', ' ', '\0', '\xC3'}) {
        // The bad character is tried in each position with a valid digit in the other, so both
        // halves must be checked. The result -1 lies outside 0 to 255 and cannot be mistaken for a
        // byte.
        EXPECT_EQ(Octet_Hexa(c, '0'), -1) << int(c);
        EXPECT_EQ(Octet_Hexa('0', c), -1) << int(c);
    }
}

TEST(Chaines, SupprimeCommeDesSuppressionsRepetees)
{
    // The literal method: delete the first occurrence until none is left.
    const auto naif = [](const QByteArray& motif, QByteArray texte) {
        // An empty pattern is found at position 0 every time, so without this exit the loop would
        // never end.
        if (motif.isEmpty())
            return texte;
        // The search restarts at the beginning, since a deletion can join two halves into a new
        // occurrence: "aabb" becomes "ab", then "".
        for (qsizetype i; (i = texte.indexOf(motif)) >= 0;)
            texte.remove(i, motif.size());
        return texte;
    };
    struct Cas {
        QByteArray motif, texte, attendu;
    };
    // The order of deletion matters: in "ababa" the leftmost "aba" goes first and leaves "ba",
    // whereas starting from the right would leave "ab".
    const Cas cas[] = {
        {"ab", "aabb", ""},
        {"ab", "aaabbbab", ""},
        {"\n", "MIIB\nIjAN\nBgkq\n", "MIIBIjANBgkq"},
        {"\r\n", "a\r\r\n\nb\r\n", "ab"},
        {"", "texte", "texte"},
        {"abc", "", ""},
        {"abc", "ab", "ab"},
        {"aa", "aaa", "a"},
        {"aba", "ababa", "ba"},
        {"abab", "abababab", ""},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(Chaine_Supprime(c.motif, c.texte), c.attendu) << c.motif.toStdString() << "/" << c.texte.toStdString();
        // The reference method is checked against the table too, before the random texts rely on
        // it.
        EXPECT_EQ(naif(c.motif, c.texte), c.attendu);
        EXPECT_EQ(Chaine_Supprime(QString::fromLatin1(c.motif), QString::fromLatin1(c.texte)),
                  QString::fromLatin1(c.attendu));
    }
    // Random texts over a small alphabet, where deletions create new
    // occurrences all the time.
    srand(4);
    // The fixed seed repeats the same sequence on a given C library. Patterns have 1 to 4 letters
    // and texts 0 to 39, so empty texts and patterns longer than the text occur as well.
    for (int essai = 0; essai < 2000; ++essai) {
        QByteArray motif, texte;
        for (int i = 0, n = 1 + rand() % 4; i < n; ++i)
            motif += static_cast<char>('a' + rand() % 2);
        for (int i = 0, n = rand() % 40; i < n; ++i)
            texte += static_cast<char>('a' + rand() % 2);
        ASSERT_EQ(Chaine_Supprime(motif, texte), naif(motif, texte)) << motif.toStdString() << "/" << texte.toStdString();
    }
}

TEST(Chaines, SupprimeEnTempsLineaire)
{
    // 20 MB of base64 lines: a copy per deletion would take minutes.
    QByteArray ligne(76, 'A');
    ligne += "\r\n";
    QByteArray texte;
    while (texte.size() < 20 * 1024 * 1024)
        texte += ligne;
    QElapsedTimer t;
    t.start();
    const QByteArray sans = Chaine_Supprime("\r\n", texte);
    // The text is made of whole 78-byte lines, so the division is exact: 268866 lines, 20971548
    // bytes, leave 20433816 once each has lost its CR LF.
    EXPECT_EQ(sans.size(), texte.size() / 78 * 76);
    // The worst case for a naive matcher: every position almost matches.
    const QByteArray a = Chaine_Supprime(QByteArray(2000, 'a') + "b", QByteArray(4000000, 'a'));
    // The pattern ends in a "b" that the text does not contain, so nothing is deleted. Comparing
    // afresh at each position would take about 2000 * 4000000 steps.
    EXPECT_EQ(a.size(), 4000000);
    // Linear work takes seconds even in the sanitizer build; a copy per
    // deletion would take hours, so the bound stays far from both.
    EXPECT_LT(t.elapsed(), 60000);
}

TEST(Chemins, NiveauxDUnChemin)
{
    struct Cas {
        const char* chemin;
        qint16 n;
        const char* attendu;
    };
    // Level n is what stands before the nth separator, counted from 1: in "C:\A\B\" the second one
    // follows "C:\A". Zero, negative and too large levels give an empty text.
    const Cas windows[] = {{"C:\\A\\B\\", 1, "C:"}, {"C:\\A\\B\\", 2, "C:\\A"}, {"C:\\A\\B\\", 3, "C:\\A\\B"},
                           {"C:\\A\\B\\", 4, ""},   {"C:\\A\\B\\", 0, ""},     {"C:\\A\\B\\", -1, ""},
                           {"", 1, ""},             {"\\\\serveur\\x\\", 1, ""}};
    for (const Cas& c : windows)
        EXPECT_EQ(Chemin_Niveau(c.chemin, c.n, '\\'), QString(c.attendu)) << c.chemin << " " << c.n;
    // A leading "/" is itself the first separator, so level 1 of "/a/b/" is empty. In "a/b" the
    // last part has no separator after it and therefore is not a level.
    const Cas linux_[] = {{"/a/b/", 1, ""}, {"/a/b/", 2, "/a"}, {"/a/b/", 3, "/a/b"},
                          {"/a/b/", 4, ""}, {"a/b", 1, "a"},     {"a/b", 2, ""}};
    for (const Cas& c : linux_)
        EXPECT_EQ(Chemin_Niveau(c.chemin, c.n), QString(c.attendu)) << c.chemin << " " << c.n;
}

TEST(Nombres, ReelTextePointQuelleQueSoitLaLangue)
{
    // The test goes on without the French locale, because the expected texts are the same in both;
    // only the proof that the comma is avoided is weaker.
    if (!Francais::virguleActive())
        GTEST_LOG_(INFO) << "no French locale on this machine: checked in the C locale only";
    struct Cas {
        quint8 largeur, decimales;
        double valeur;
        const char* attendu;
    };
    // 0.125 is exact in binary, hence a true tie, which printf usually rounds to the even digit,
    // 0.12. A negative value rounded to zero loses its sign, the width only adds spaces on the
    // left, and 1e20 is beyond a 64-bit integer, so the digits cannot come from a plain conversion
    // to one.
    const Cas cas[] = {
        {1, 2, 2, "2.00"},
        {1, 2, 0.5, "0.50"},
        {1, 2, 784.0 / 256, "3.06"},
        {1, 2, 0.125, "0.13"},   // a tie goes away from zero
        {1, 2, -0.125, "-0.13"},
        {1, 2, -2.5, "-2.50"},
        {1, 2, 9.995, "10.00"},  // carried into the integer part
        {1, 2, 99.999, "100.00"},
        {1, 2, -0.001, "0.00"},
        {1, 0, 2.5, "3"},
        {1, 0, 0.4, "0"},
        {8, 2, 3.14159, "    3.14"},
        {3, 3, 1e-7, "0.000"},
        {1, 2, 1e20, "100000000000000000000.00"},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(Reel_Texte(c.largeur, c.decimales, c.valeur), QByteArray(c.attendu)) << c.valeur;
}

class Dossiers : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString f(const QString& nom) const { return tmp.filePath(nom); }
};

TEST_F(Dossiers, RepertoireCreeSurDesCheminsAbsolus)
{
    const QString p = tmp.path() + "/";
    // An existing folder is accepted and nothing is added to it.
    Repertoire_Cree(p);
    EXPECT_EQ(QDir(p).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0);
    Repertoire_Cree(p + "@CERFA-Temp/");
    EXPECT_TRUE(QFileInfo(p + "@CERFA-Temp").isDir());
    Repertoire_Cree(p + "a/b/c/");
    EXPECT_TRUE(QFileInfo(p + "a/b/c").isDir());
    // Only the parts followed by a "/" are made: "dernier" is taken for a file name, so its
    // parents appear and it does not. A caller that wants the last folder must end the path with
    // "/".
    Repertoire_Cree(p + "x/y/dernier");
    EXPECT_TRUE(QFileInfo(p + "x/y").isDir());
    EXPECT_FALSE(QFileInfo(p + "x/y/dernier").exists());
    // A level that is a file is left as it is, and nothing below it made.
    Ecrit(p + "fichier", "f");
    Repertoire_Cree(p + "fichier/sous/");
    EXPECT_TRUE(QFileInfo(p + "fichier").isFile());
}

TEST_F(Dossiers, RepertoireExiste)
{
    Ecrit(f("fichier"), "f");
    EXPECT_TRUE(Repertoire_Existe(tmp.path()));
    EXPECT_TRUE(Repertoire_Existe(tmp.path() + "/"));
    EXPECT_FALSE(Repertoire_Existe(f("fichier")));
    EXPECT_FALSE(Repertoire_Existe(f("absent")));
    EXPECT_FALSE(Repertoire_Existe(""));
    // Testing a folder by moving into it would change the current directory, and with it the
    // meaning of relative paths in the whole process. The return value of the next call does not
    // matter here.
    const QString avant = QDir::currentPath();
    Repertoire_Existe("/");
    EXPECT_EQ(QDir::currentPath(), avant);
}

TEST_F(Dossiers, FichierEfface)
{
    Ecrit(f("doc"), "d");
    QDir().mkpath(f("dossier"));
    Ecrit(f("cible"), "garde");
    ASSERT_TRUE(QFile::link(f("cible"), f("lien")));
    ASSERT_TRUE(QFile::link(f("absent"), f("lien-mort")));
    Ecrit(f("lecture-seule"), "d");
    ::chmod(QFile::encodeName(f("lecture-seule")).constData(), 0444);

    EXPECT_FALSE(Fichier_Efface(f("absent")));
    // A folder is refused and left in place: this helper removes files and links only.
    EXPECT_FALSE(Fichier_Efface(f("dossier")));
    EXPECT_TRUE(QFileInfo(f("dossier")).isDir());
    EXPECT_FALSE(Fichier_Efface(""));
    EXPECT_TRUE(Fichier_Efface(f("doc")));
    EXPECT_FALSE(QFile::exists(f("doc")));
    EXPECT_TRUE(Fichier_Efface(f("lien")));
    EXPECT_FALSE(QFileInfo(f("lien")).isSymLink());
    EXPECT_EQ(Lit(f("cible")), QByteArray("garde"));
    // QFile::exists follows links and says false for this one, so a check made with it before the
    // deletion would leave the dead link behind.
    EXPECT_TRUE(Fichier_Efface(f("lien-mort")));
    // The platform's rule: the folder's write right decides, not the file's.
    EXPECT_TRUE(Fichier_Efface(f("lecture-seule")));
}

TEST_F(Dossiers, RepertoireVideNeSuitRienEtNeDescendPas)
{
    // A separate folder that the links below point to; its files must survive each call.
    QTemporaryDir dehors;
    Ecrit(dehors.filePath("precieux"), "garde");
    QDir().mkpath(dehors.filePath("sous"));
    Ecrit(dehors.filePath("sous/aussi"), "garde");

    const QString d = f("@Temp") + "/";
    QDir().mkpath(d + "sous");
    Ecrit(d + "a.txt", "a");
    Ecrit(d + ".cache", "c");
    Ecrit(d + "sous/dedans", "s");
    Ecrit(d + "lecture-seule", "r");
    ::chmod(QFile::encodeName(d + "lecture-seule").constData(), 0444);
    ASSERT_TRUE(QFile::link(dehors.filePath("precieux"), d + "lien-fichier"));
    ASSERT_TRUE(QFile::link(dehors.filePath("sous"), d + "lien-dossier"));

    Repertoire_Vide(d);
    // The files, hidden and read-only ones included, and both links are gone, while the real
    // subfolder stays with its content. QDir::System is in the filter so that a broken link would
    // be listed too.
    EXPECT_EQ(QDir(d).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"sous"});
    EXPECT_EQ(Lit(d + "sous/dedans"), QByteArray("s"));
    EXPECT_EQ(Lit(dehors.filePath("precieux")), QByteArray("garde"));
    EXPECT_EQ(Lit(dehors.filePath("sous/aussi")), QByteArray("garde"));

    Repertoire_Vide(f("absent/"));  // nothing to do, nothing reported
    // A folder that is itself a link is left as it is, with or without the
    // final "/", and so is a file.
    ASSERT_TRUE(QFile::link(dehors.path(), f("vers-dehors")));
    // With a final "/", the system resolves the link and reports the folder behind it, so a helper
    // that tests the path as given would empty that folder.
    Repertoire_Vide(f("vers-dehors") + "/");
    Repertoire_Vide(f("vers-dehors"));
    EXPECT_EQ(Lit(dehors.filePath("precieux")), QByteArray("garde"));
    EXPECT_TRUE(QFileInfo(f("vers-dehors")).isSymLink());
    Repertoire_Vide(dehors.filePath("precieux"));
    EXPECT_EQ(Lit(dehors.filePath("precieux")), QByteArray("garde"));
}

TEST_F(Dossiers, DossierSupprimeNeSuitAucunLien)
{
    QTemporaryDir dehors;
    Ecrit(dehors.filePath("precieux"), "garde");
    Ecrit(dehors.filePath("sous/aussi"), "garde");

    const QString d = f("run") + "/";
    Ecrit(d + "a.txt", "a");
    Ecrit(d + "sous/bas/.cache", "c");
    ASSERT_TRUE(QFile::link(dehors.filePath("precieux"), d + "lien-fichier"));
    ASSERT_TRUE(QFile::link(dehors.filePath("sous"), d + "sous/lien-dossier"));
    ASSERT_TRUE(QFile::link(dehors.path(), f("vers-dehors")));
    Ecrit(f("fichier"), "f");

    // A link at the folder's place and a file are left.
    EXPECT_FALSE(Dossier_Supprime(f("vers-dehors") + "/"));
    EXPECT_TRUE(QFileInfo(f("vers-dehors")).isSymLink());
    EXPECT_FALSE(Dossier_Supprime(f("fichier")));
    EXPECT_EQ(Lit(f("fichier")), QByteArray("f"));
    EXPECT_FALSE(Dossier_Supprime(f("absent")));

    // Unlike Repertoire_Vide, this goes down through the subfolders and removes the folder itself.
    // The links met on the way, at the top and in "sous", are deleted as entries, and their
    // targets are read below to prove it.
    EXPECT_TRUE(Dossier_Supprime(d));
    EXPECT_FALSE(QFileInfo::exists(d));
    EXPECT_EQ(Lit(dehors.filePath("precieux")), QByteArray("garde"));
    EXPECT_EQ(Lit(dehors.filePath("sous/aussi")), QByteArray("garde"));
}

TEST_F(Dossiers, RepertoiresDuProgrammeEtDuBureau)
{
    EXPECT_EQ(Repertoire_Application(), Repertoire_Programme());
    EXPECT_TRUE(Repertoire_Application().endsWith('/'));
    // Qt looks for user-dirs.dirs in this folder, so the variable has to be set before
    // Repertoire_Bureau is called, and the result does not depend on the real user's desktop.
    qputenv("XDG_CONFIG_HOME", tmp.path().toUtf8());
    Ecrit(f("user-dirs.dirs"), "XDG_DESKTOP_DIR=\"" + tmp.path().toUtf8() + "/Bureau\"\n");
    EXPECT_EQ(Repertoire_Bureau(), tmp.path() + "/Bureau/");
    // Removed so that later tests do not look for settings in a temporary folder that no longer
    // exists.
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(Dossiers, CopieShell)
{
    // Collects the messages that the helper raises, so the test can count them and read their
    // text. It must exist before the first copy.
    tavtest::Repondeur repondeur;
    Ecrit(f("Cp.txt"), "contenu");
    // The missing parent folders are created on the way.
    Fichier_CopieShell(nullptr, f("Cp.txt"), f("nouveau/dossier/Cp.txt"));
    EXPECT_EQ(Lit(f("nouveau/dossier/Cp.txt")), QByteArray("contenu"));
    Ecrit(f("autre"), "remplace");
    // An existing destination is replaced without a question, as the empty list of requests
    // confirms further down.
    Fichier_CopieShell(nullptr, f("autre"), f("nouveau/dossier/Cp.txt"));
    EXPECT_EQ(Lit(f("nouveau/dossier/Cp.txt")), QByteArray("remplace"));
    // When the destination is an existing folder, the file goes into it under its own name.
    Fichier_CopieShell(nullptr, f("Cp.txt"), f("nouveau"));
    EXPECT_EQ(Lit(f("nouveau/Cp.txt")), QByteArray("contenu"));
    EXPECT_TRUE(repondeur.demandes.isEmpty()) << repondeur.textes().join("|").toStdString();

    // A missing source ends in one message instead of an exception, and no destination is created.
    Fichier_CopieShell(nullptr, f("absent.dll"), f("dest.dll"));
    ASSERT_EQ(repondeur.demandes.size(), 1);
    EXPECT_TRUE(repondeur.demandes.at(0).texte.startsWith("Impossible de copier le fichier " + f("absent.dll")));
    EXPECT_TRUE(repondeur.demandes.at(0).texte.endsWith("Fichier introuvable"));
    EXPECT_FALSE(QFile::exists(f("dest.dll")));
}

TEST_F(Dossiers, ProgrammeExecuteAttendEtPasseLesArguments)
{
    const QString sortie = f("argv.txt");
    // Spaces, both kinds of quotes, "$HOME" and backquotes would all be altered if the arguments
    // were joined into one command line and read again by a shell.
    const QString document = QString::fromUtf8("/Mes documents/l'été \"2026\" $HOME `x`.crf");
    QElapsedTimer t;
    t.start();
    // After the script, "sh" becomes $0, the document $1 and the output path $2, so $# must be 2.
    // A document split at its spaces would change that count.
    ASSERT_TRUE(Programme_Execute("/bin/sh", {"-c", "sleep 0.3; printf '%s\\n' \"$#\" \"$1\" > \"$2\"", "sh",
                                              document, sortie}));
    // The script sleeps 300 ms; the bound is a little lower to allow for timer precision. A call
    // that returned at once would fail here.
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_EQ(QString::fromUtf8(Lit(sortie)), "2\n" + document + "\n");
    EXPECT_TRUE(Programme_Execute("/bin/false", {}));  // its exit code is not looked at
    EXPECT_FALSE(Programme_Execute(f("absent"), {}));
    EXPECT_FALSE(Programme_Execute("sh", {"-c", "true"}));  // never looked up in PATH
    Ecrit(f("pas-executable"), "#!/bin/sh\n");
    // A script line at the top is not enough: without the execute permission the start is refused.
    EXPECT_FALSE(Programme_Execute(f("pas-executable"), {}));
}

TEST(NomTvs, ExtensionRemplaceeOuAjoutee)
{
    // Only a dot in the last part of the path counts, so "/Archives.old/lettre" keeps its folder
    // name, and only the last one is used ("a.b.c" gives "a.b.tvs"). The dot that opens ".profile"
    // also counts, and a name already in .tvs comes back unchanged, so the result can equal the
    // source.
    const QList<QPair<QString, QString>> cas = {
        {"/Docs/lettre.crf", "/Docs/lettre.tvs"},
        {"/Docs/lettre", "/Docs/lettre.tvs"},
        {"/Archives.old/lettre", "/Archives.old/lettre.tvs"},
        {"/Docs/x.tvs", "/Docs/x.tvs"},
        {"/Docs/a.b.c", "/Docs/a.b.tvs"},
        {"/home/u/.profile", "/home/u/.tvs"},
        {"lettre.crf", "lettre.tvs"},
        {"/Docs/lettre.docx", "/Docs/lettre.tvs"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(Nom_Tvs(c.first), c.second) << c.first.toStdString();
}

namespace {

// A window that counts its paintings.
class Fenetre : public QWidget {
public:
    int peintures = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++peintures;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

} // namespace

TEST_F(Dossiers, ProgrammeAttendRendLIssueDuProgramme)
{
    struct Cas {
        QString programme;
        QStringList arguments;
        Fin_Programme::Issue issue;
        int code;
    };
    const QString document = QString::fromUtf8("/Mes documents/l'été \"2026\" $HOME -x.crf");
    // "exit 3" is a normal end with a code, whereas a shell that kills itself counts as Plante and
    // a program that cannot start as NonLance. The -1 in those rows is a filler, since the code is
    // compared only after a normal end.
    const QList<Cas> cas = {
        {"/bin/sh", {"-c", "printf '%s\\n' \"$#\" \"$1\" > \"$2\"", "sh", document, f("argv.txt")},
         Fin_Programme::Termine, 0},
        {"/bin/sh", {"-c", "exit 3"}, Fin_Programme::Termine, 3},
        {"/bin/sh", {"-c", "kill -KILL $$"}, Fin_Programme::Plante, -1},
        {f("absent"), {}, Fin_Programme::NonLance, -1},
        {"sh", {"-c", "true"}, Fin_Programme::NonLance, -1},  // never looked up in PATH
    };
    for (const Cas& c : cas) {
        const Fin_Programme fin = Programme_Attend(c.programme, c.arguments, nullptr);
        EXPECT_EQ(fin.issue, c.issue) << c.arguments.join(' ').toStdString();
        if (c.issue == Fin_Programme::Termine) {
            EXPECT_EQ(fin.code, c.code) << c.arguments.join(' ').toStdString();
        }
        // Success needs both a normal end and code 0, so the "exit 3" row is Termine without being
        // Reussi.
        EXPECT_EQ(fin.Reussi(), c.issue == Fin_Programme::Termine && c.code == 0);
    }
    EXPECT_EQ(QString::fromUtf8(Lit(f("argv.txt"))), "2\n" + document + "\n");
}

TEST_F(Dossiers, ProgrammeAttendGardeLaFenetreFermeeAuxCommandes)
{
    // The child ends once the test has tried, from inside the wait, to
    // close the window and has seen it repaint.
    Fenetre fenetre;
    fenetre.resize(200, 100);
    fenetre.show();
    const QString suite = f("suite");
    bool desactivee = false, visible = false;
    // Starts at -1, so a callback that never ran cannot pass for a count of paintings.
    int peintures = -1;
    // Set before the wait, this fires only if Programme_Attend keeps handling events. If it
    // blocked instead, the file "suite" would never be written and the script would loop without
    // end.
    QTimer::singleShot(50, [&] {
        desactivee = !fenetre.isEnabled();
        // Disabling a window stops mouse and keyboard input but not close() called from code, so
        // the wait has to refuse the close event as well.
        fenetre.close();
        visible = fenetre.isVisible();
        peintures = fenetre.peintures;
        // The call repaint() paints at once, so the difference is exactly one and paintings made
        // earlier do not disturb it.
        fenetre.repaint();
        peintures = fenetre.peintures - peintures;
        // Must stay last in the callback: it lets the child finish, and with it the wait whose
        // effects are being observed.
        Ecrit(suite, "");
    });
    QElapsedTimer t;
    t.start();
    const Fin_Programme fin =
        Programme_Attend("/bin/sh", {"-c", "while [ ! -e \"$1\" ]; do sleep 0.01; done", "sh", suite}, &fenetre);
    EXPECT_EQ(fin.issue, Fin_Programme::Termine);
    EXPECT_TRUE(desactivee);
    EXPECT_TRUE(visible);
    EXPECT_EQ(peintures, 1);
    EXPECT_TRUE(fenetre.isEnabled());
    fenetre.close();  // after the wait, the window closes again
    EXPECT_FALSE(fenetre.isVisible());

    // A window already disabled stays so.
    fenetre.setEnabled(false);
    // The wait must restore the state it found, not simply enable the window at the end.
    Programme_Attend("/bin/true", {}, &fenetre);
    EXPECT_FALSE(fenetre.isEnabled());
}

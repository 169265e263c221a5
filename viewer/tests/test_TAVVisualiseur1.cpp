// The viewer's window: its command line, its buttons, what it leaves in
// @Temp/, and what it shows of a verification.
#include "Dialogues.h"
#include "Enregistrement.h"
#include "FabriqueTvs.h"
#include "Fichiers.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "TAVVisualiseur1.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace visualiseur;
using namespace tavtest;

namespace {

// The registration runs while statics are initialised, before the tests start, and googletest
// takes ownership of the object. The variable exists to trigger that call and nothing reads it.
[[maybe_unused]] auto* const kEnvQt = ::testing::AddGlobalTestEnvironment(new tavtest::EnvQt);

// Material shared by the whole suite: making keys and certificates once spares each test the cost.
// Deleting the object also removes the temporary folder with the signed files in it.
struct Fabrique {
    QTemporaryDir dir;
    Carte carte;
    QString tvs(const QString& nom) const { return dir.path() + '/' + nom + QStringLiteral(".tvs"); }
};

// Set by SetUpTestSuite and null outside the suite, so verifie, Fenetre and signeFichier, which
// dereference it, may be used from Verdicts tests only.
Fabrique* g = nullptr;

} // namespace

// The test card, and a file it signed.
class Verdicts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g = new Fabrique;
        qputenv("XDG_DATA_HOME", (g->dir.path() + QStringLiteral("/xdg-data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (g->dir.path() + QStringLiteral("/xdg-config")).toUtf8());
        const QString d = g->dir.path();
        g->carte = Fabrique_Carte(d + QStringLiteral("/carte"));
        Tvs_Ecrit(g->tvs(QStringLiteral("valide")),
                  Signe(d + QStringLiteral("/s1"), Message_Signataire({{"compte-rendu.txt", "Le compte rendu.\r\n"}}),
                        g->carte.certificat, g->carte.cle));
    }
    static void TearDownTestSuite()
    {
        delete g;
        g = nullptr;
    }
};

// ------------------------------------------------------------ the window

namespace {

// A window run to the end of its activation in a program folder of its own.
struct Fenetre {
    QTemporaryDir dir;
    QString prog;
    QStringList messages;
    QStringList reponses; // answers to the dialogs, in order
    tavtest::Repondeur repondeur;
    std::unique_ptr<TForm1> f;

    explicit Fenetre(bool autorites = true)
    {
        prog = Copie_Dossier_Programme(dir.path() + QStringLiteral("/prog"));
        if (autorites)
            Autorite_Installe(prog, g->carte.autorite);
        commun::Repertoire_Programme_Fixe(prog);
        repondeur.repond = [this](const commun::Demande& d) {
            messages << d.texte;
            if (d.genre == commun::Demande::Enregistrer)
                messages << d.dossier + QLatin1Char('|') + d.nom;
            return reponses.isEmpty() ? QString() : reponses.takeFirst();
        };
    }
    ~Fenetre()
    {
        f.reset();
        commun::Repertoire_Programme_Fixe(QString());
    }
    TForm1& lance(const QString& ligne)
    {
        f = std::make_unique<TForm1>(ligne);
        f->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return f->Active() || f->Termine(); }, 60000));
        return *f;
    }
    QString document() const { return f->Pieces() + f->NomFichier; }
};

QString signeFichier(const QString& dossier, const QByteArray& nom, const QByteArray& contenu)
{
    // The signed file is called doc.tvs whatever the document is called, and a second call on the
    // same folder replaces it. The name the window gives the document comes from inside the
    // message, as the save test shows with "rapport.pdf".
    const QString tvs = dossier + QStringLiteral("/doc.tvs");
    Tvs_Ecrit(tvs, Signe(dossier + QStringLiteral("/s"), Message_Signataire({{nom, contenu}}), g->carte.certificat,
                         g->carte.cle));
    return tvs;
}

} // namespace

TEST_F(Verdicts, LigneDeCommande)
{
    const QString nonTrouve = QString::fromUtf8(kNonTrouve);
    const QString pasTvs = QString::fromUtf8(kPasTvs);
    QTemporaryDir dir;
    QFile::copy(g->tvs(QStringLiteral("valide")), dir.path() + QStringLiteral("/DOC.TVS"));
    QFile::copy(g->tvs(QStringLiteral("valide")), dir.path() + QStringLiteral("/doc.Tvs"));
    QFile::copy(g->tvs(QStringLiteral("valide")), dir.path() + QStringLiteral("/doc.tvs.bak"));
    QFile::copy(g->tvs(QStringLiteral("valide")), dir.path() + QStringLiteral("/doc"));
    QDir().mkpath(dir.path() + QStringLiteral("/dossier.tvs"));
    struct Cas {
        QString ligne;
        bool termine;
        QString message;
    };
    // The extension is compared without regard to case and must be the last one, so "doc.tvs.bak"
    // is refused. A folder named like a signed file is treated as not found, and an empty command
    // line ends without a message.
    const Cas cas[] = {
        {QString(), true, QString()},
        {dir.path() + QStringLiteral("/DOC.TVS"), false, QString()},
        {dir.path() + QStringLiteral("/doc.Tvs"), false, QString()},
        {dir.path() + QStringLiteral("/doc.tvs.bak"), true, pasTvs},
        {dir.path() + QStringLiteral("/doc"), true, pasTvs},
        {dir.path() + QStringLiteral("/absent.tvs"), true, nonTrouve},
        {dir.path() + QStringLiteral("/dossier.tvs"), true, nonTrouve},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.ligne.toStdString());
        Fenetre w;
        TForm1& f = w.lance(c.ligne);
        EXPECT_EQ(f.Termine(), c.termine);
        EXPECT_EQ(w.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (!c.termine) {
            EXPECT_EQ(f.Panel4->text(), QString::fromUtf8(kValide));
        }
        // A later activation does not run the work again.
        f.FormActivate();
        EXPECT_EQ(w.messages.size(), c.message.isEmpty() ? 0 : 1);
    }
}

TEST_F(Verdicts, Enregistrer)
{
    QTemporaryDir dir;
    QByteArray binaire;
    // As 7 and 256 have no common factor, the low byte of i * 7 runs through all 256 values. Zeros
    // and line ends are among them, so any text conversion on the way would show up in the
    // comparison.
    for (int i = 0; i < 5000; ++i)
        binaire += char(i * 7);
    const QString tvs = signeFichier(dir.path(), "rapport.pdf", binaire);
    const QString bureau = commun::Repertoire_Bureau();
    {
        // Confirmed: a copy identical byte for byte, then the folder emptied.
        Fenetre w;
        w.reponses << dir.path() + QStringLiteral("/copie");
        TForm1& f = w.lance(tvs);
        // The path is taken before the click, because the click empties the folder that holds the
        // document.
        const QString doc = w.document();
        f.Button3Click();
        EXPECT_TRUE(w.messages.contains(bureau + QStringLiteral("|rapport.pdf"))) << w.messages.join('\n').toStdString();
        EXPECT_EQ(Lit(dir.path() + QStringLiteral("/copie.pdf")), binaire); // the default extension
        EXPECT_FALSE(QFileInfo::exists(doc));
        EXPECT_TRUE(f.Termine());
    }
    {
        // Cancelled: emptied and ended all the same.
        Fenetre w;
        TForm1& f = w.lance(tvs);
        const QString doc = w.document();
        f.Button3Click();
        EXPECT_FALSE(QFileInfo::exists(doc));
        EXPECT_TRUE(f.Termine());
    }
    {
        // Onto the document itself: it stays whole.
        Fenetre w;
        TForm1& f = w.lance(tvs);
        const QString doc = w.document();
        // Queued after lance because the document's path is known only once the window has run.
        w.reponses << doc;
        f.Button3Click();
        EXPECT_EQ(Lit(doc), binaire);
    }
    {
        // A write that fails is reported, the document stays and the viewer too.
        Fenetre w;
        TForm1& f = w.lance(tvs);
        w.reponses << QStringLiteral("/dev/full");
        commun::Protege(&f, [&] { f.Button3Click(); });
        // Three entries: the text of the save dialog, its "folder|name" line, and the report of
        // the failed write.
        EXPECT_EQ(w.messages.size(), 3) << w.messages.join('\n').toStdString();
        EXPECT_EQ(Lit(w.document()), binaire);
        EXPECT_FALSE(f.Termine());
    }
}

TEST_F(Verdicts, ProgrammesJamaisOuverts)
{
    struct Cas {
        QByteArray nom, contenu;
    };
    // The list covers a script with and without extension, a desktop entry, a Windows program and
    // an ELF header under a .pdf name, so neither the name nor the content is enough alone. "\x7F"
    // stands apart from "ELF" because E would be read as another hex digit.
    const Cas cas[] = {
        {"lancer.sh", "#!/bin/sh\necho hello\n"},
        {"lancer", "#!/bin/sh\necho hello\n"},
        {"raccourci.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n"},
        {"programme.exe", "MZ\x90\x00\x03\x00\x00\x00"},
        {"rapport.pdf", "\x7F" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x3E\x00"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom.toStdString());
        QTemporaryDir dir;
        Fenetre w;
        TForm1& f = w.lance(signeFichier(dir.path(), c.nom, c.contenu));
        ASSERT_TRUE(f.Button2->isEnabled());
        // The button is enabled and the click is accepted, but it leads to the warning alone, and
        // the viewer stays open.
        f.Button2Click();
        EXPECT_EQ(w.messages, QStringList{QString::fromUtf8(kProgramme)});
        EXPECT_FALSE(f.Termine());
    }
    QTemporaryDir dir;
    const QString texte = dir.path() + QStringLiteral("/note.txt");
    Ecrit(texte, "du texte\n");
    // The opposite case: without it, a check that called everything a program would pass too.
    EXPECT_FALSE(Document_Executable(texte));
}

// Only the folders of runs that are gone, known by their names and their
// lock; whatever else @Temp/ holds stays, and no link is followed.
TEST_F(Verdicts, RestesDesAutresLancements)
{
    QTemporaryDir dir;
    const QString tvs = signeFichier(dir.path(), "doc.txt", "le nouveau");
    Fenetre w;
    const QString temp = w.prog + QStringLiteral("@Temp/");
    const QString dehors = dir.path() + QStringLiteral("/dehors/");
    Ecrit(dehors + QStringLiteral("canari.txt"), "dehors");
    // A killed run: its folders and its unheld lock, a link in its folder.
    const QString mort = temp + QStringLiteral("4242-0000beef");
    Ecrit(mort + QStringLiteral("/doc.txt"), "un ancien");
    Ecrit(mort + QStringLiteral(".travail/smsg.txt"), "un ancien");
    Ecrit(mort + QStringLiteral(".verrou"), "");
    ASSERT_TRUE(QFile::link(dehors, mort + QStringLiteral("/lien")));
    // The user's, in @Temp/: a file, a folder, a run's name with no lock, a
    // lock that is a link.
    Ecrit(temp + QStringLiteral("doc.txt"), "le mien");
    Ecrit(temp + QStringLiteral("Mes documents/canari.txt"), "le mien");
    Ecrit(temp + QStringLiteral("5151-0000f00d/canari.txt"), "le mien");
    Ecrit(temp + QStringLiteral("6161-0000abcd/canari.txt"), "le mien");
    ASSERT_TRUE(QFile::link(dehors + QStringLiteral("canari.txt"), temp + QStringLiteral("6161-0000abcd.verrou")));
    // A run that still lives keeps its folder.
    Ecrit(temp + QStringLiteral("4343-0000cafe/doc.txt"), "le sien");
    QFile verrou(temp + QStringLiteral("4343-0000cafe.verrou"));
    ASSERT_TRUE(verrou.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(verrou.handle(), LOCK_EX | LOCK_NB), 0);
    TForm1& f = w.lance(tvs);
    EXPECT_EQ(Lit(w.document()), "le nouveau");
    for (const char* parti : {"4242-0000beef", "4242-0000beef.travail", "4242-0000beef.verrou"})
        EXPECT_FALSE(QFileInfo::exists(temp + QLatin1String(parti))) << parti;
    EXPECT_EQ(Lit(dehors + QStringLiteral("canari.txt")), "dehors");
    EXPECT_EQ(Lit(temp + QStringLiteral("doc.txt")), "le mien");
    for (const char* reste : {"Mes documents", "5151-0000f00d", "6161-0000abcd"})
        EXPECT_EQ(Lit(temp + QLatin1String(reste) + QStringLiteral("/canari.txt")), "le mien") << reste;
    EXPECT_TRUE(QFileInfo(temp + QStringLiteral("6161-0000abcd.verrou")).isSymLink());
    EXPECT_EQ(Lit(temp + QStringLiteral("4343-0000cafe/doc.txt")), "le sien");
    // Closing the window empties this run's folder only.
    f.close();
    EXPECT_FALSE(QFileInfo::exists(w.document()));
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("4343-0000cafe/doc.txt")));
}

// Links put in this run's document folder, or at its place, once the
// document is out: the close removes the links alone, never what they
// name.
TEST_F(Verdicts, LiensPlantesDansLeDossierDuLancement)
{
    QTemporaryDir dir;
    const QString tvs = signeFichier(dir.path(), "doc.txt", "le document");
    const QString dehors = dir.path() + QStringLiteral("/dehors/");
    Ecrit(dehors + QStringLiteral("canari.txt"), "dehors");
    for (const bool remplace : {false, true}) {
        SCOPED_TRACE(remplace);
        Fenetre w;
        TForm1& f = w.lance(tvs);
        const QString pieces = f.Pieces();
        ASSERT_EQ(Lit(w.document()), "le document");
        ASSERT_TRUE(QFile::link(dehors + QStringLiteral("canari.txt"), pieces + QStringLiteral("lien")));
        if (remplace) {
            ASSERT_TRUE(QDir().rename(pieces.chopped(1), pieces.chopped(1) + QStringLiteral(".ailleurs")));
            ASSERT_TRUE(QFile::link(dehors, pieces.chopped(1)));
        }
        f.close();
        w.f.reset();
        EXPECT_EQ(Lit(dehors + QStringLiteral("canari.txt")), "dehors");
        EXPECT_EQ(QDir(dehors).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
        EXPECT_EQ(QFileInfo(pieces.chopped(1)).isSymLink(), remplace);
        if (!remplace) {
            EXPECT_FALSE(QFileInfo::exists(pieces));
        }
    }
}

// A run whose document was kept (handed to the desktop) leaves the folder
// and its lock; the next run removes them. A run that ends otherwise, its
// document still there (ended by a signal) or not, leaves nothing.
TEST(Session, FinDUnLancement)
{
    QTemporaryDir dir;
    const QString prog = dir.path() + QLatin1Char('/');
    const QString temp = prog + kDossierTemp;
    QString laisse;
    {
        Session s(prog);
        laisse = s.Pieces();
        Ecrit(laisse + QStringLiteral("rapport.pdf"), "ouvert");
        s.Pieces_Garde();
    }
    EXPECT_TRUE(QFileInfo::exists(laisse + QStringLiteral("rapport.pdf")));
    for (const bool document : {true, false}) {
        SCOPED_TRACE(document);
        QString pieces;
        {
            Session s(prog);
            EXPECT_FALSE(QFileInfo::exists(laisse));
            EXPECT_TRUE(QFileInfo(s.Dossier_Travail().Dossier()).isDir());
            pieces = s.Pieces();
            if (document)
                Ecrit(pieces + QStringLiteral("rapport.pdf"), "pas remis");
        }
        EXPECT_FALSE(QFileInfo::exists(pieces));
        EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

// @Temp moved aside and a link to a folder of the user's put in its place
// while a run lives, that folder holding entries of the run's names: the
// run's end cleans what it made, where it made it, and nothing there.
TEST(Session, TempRemplaceParUnLienPendantLeLancement)
{
    QTemporaryDir dir;
    const QString prog = dir.path() + QLatin1Char('/');
    const QString temp = prog + kDossierTemp.chopped(1);
    const QString dehors = dir.path() + QStringLiteral("/dehors/");
    QString id;
    {
        Session s(prog);
        id = QFileInfo(s.Pieces().chopped(1)).fileName();
        Ecrit(s.Pieces() + QStringLiteral("doc.txt"), "le document");
        Ecrit(s.Dossier_Travail().Chemin(QLatin1String(kOut)), "travail");
        for (const QString& n : {id, id + QStringLiteral(".travail")})
            Ecrit(dehors + n + QStringLiteral("/canari.txt"), "dehors");
        ASSERT_TRUE(QDir().rename(temp, temp + QStringLiteral(".ailleurs")));
        ASSERT_TRUE(QFile::link(dehors, temp));
    }
    for (const QString& n : {id, id + QStringLiteral(".travail")})
        EXPECT_EQ(Lit(dehors + n + QStringLiteral("/canari.txt")), "dehors") << n.toStdString();
    EXPECT_TRUE(QDir(temp + QStringLiteral(".ailleurs")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// @Temp that is a link or a file is neither emptied nor used: the run works
// in a private folder of its own, gone at its end.
TEST(Session, TempRefuse)
{
    QTemporaryDir dir;
    const QString temp = dir.path() + QStringLiteral("/tmp");
    QDir().mkpath(temp);
    qputenv("TMPDIR", QFile::encodeName(temp));
    const QString dehors = dir.path() + QStringLiteral("/dehors/");
    Ecrit(dehors + QStringLiteral("4242-0000beef.verrou"), "");
    Ecrit(dehors + QStringLiteral("4242-0000beef/canari.txt"), "dehors");
    for (int cas = 0; cas < 2; ++cas) {
        SCOPED_TRACE(cas);
        const QString prog = dir.path() + QStringLiteral("/prog%1/").arg(cas);
        QDir().mkpath(prog);
        if (cas == 0)
            ASSERT_TRUE(QFile::link(dehors, prog + QStringLiteral("@Temp")));
        else
            Ecrit(prog + QStringLiteral("@Temp"), "un fichier");
        QString pieces;
        {
            Session s(prog);
            EXPECT_TRUE(s.Temp_Refuse());
            pieces = s.Pieces();
            EXPECT_TRUE(pieces.startsWith(temp + QStringLiteral("/tav-visualiseur-%1-").arg(::getpid()))) << pieces.toStdString();
            EXPECT_TRUE(QFileInfo(pieces).isDir());
            // No one else enters it.
            const QString racine = QFileInfo(pieces.chopped(1)).path();
            for (const QString& d : {racine, pieces})
                EXPECT_EQ(QFileInfo(d).permissions() & 0x00FF, 0) << d.toStdString();
            const Travail t = s.Dossier_Travail();
            EXPECT_TRUE(QFileInfo(t.Chemin(QString())).isDir());
            EXPECT_EQ(t.Nom(kSMsg), t.Chemin(kSMsg)); // named by its full path on openssl's lines
            // A document not handed out, and a link to the user's folder.
            Ecrit(pieces + QStringLiteral("rapport.pdf"), "document");
            ASSERT_TRUE(QFile::link(dehors, pieces + QStringLiteral("lien")));
        }
        EXPECT_FALSE(QFileInfo::exists(pieces));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(pieces.chopped(1)).path()));
    }
    EXPECT_EQ(Lit(dehors + QStringLiteral("4242-0000beef/canari.txt")), "dehors");
    EXPECT_TRUE(QFileInfo::exists(dehors + QStringLiteral("4242-0000beef.verrou")));
    EXPECT_EQ(Lit(dir.path() + QStringLiteral("/prog1/@Temp")), "un fichier");
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    qunsetenv("TMPDIR");
}

// The signer's bound on a signed file's size holds for real signatures, a
// name at its longest included: what the signer accepts, the viewer opens.
TEST_F(Verdicts, TailleSigneeBornee)
{
    QTemporaryDir dir;
    const QByteArray nom = QByteArray(251, 'n') + ".txt";
    for (const qint64 n : {0, 1, 56, 57, 58, 4096, 300001}) {
        QByteArray doc(n, '\0');
        for (qint64 i = 0; i < n; ++i)
            doc[i] = char((i * 7919) >> 3);
        const QByteArray smime = Signe(dir.path() + QStringLiteral("/s%1").arg(n), Message_Signataire({{nom, doc}}),
                                       g->carte.certificat, g->carte.cle);
        EXPECT_LE(smime.size(), commun::Tvs_Taille_Max(n)) << n;
    }
    const qint64 max = commun::Tvs_Document_Max();
    EXPECT_LE(commun::Tvs_Taille_Max(max), kPlafond);
    EXPECT_GT(commun::Tvs_Taille_Max(max + 1), kPlafond);
}

TEST_F(Verdicts, BombeArreteeAuPlafond)
{
    QTemporaryDir dir;
    const QString zeros = dir.path() + QStringLiteral("/zeros");
    {
        QFile f(zeros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray bloc(1 << 20, '\0');
        // The "<=" writes one block more than the whole mebibytes of the limit: for a limit of 3
        // MiB it would write 4. The content therefore exceeds kPlafond whatever its value.
        for (qint64 i = 0; i <= kPlafond >> 20; ++i)
            f.write(bloc);
    }
    const QString tvs = dir.path() + QStringLiteral("/bombe.tvs");
    commun::Fichier_Compresse(zeros, tvs);
    QFile::remove(zeros);
    // Zeros compress to almost nothing, so the size of the .tvs gives no warning; the limit has to
    // act on the bytes as they are decompressed.
    EXPECT_LT(QFileInfo(tvs).size(), 2 << 20);
    Fenetre w;
    TForm1& f = w.lance(tvs);
    EXPECT_EQ(w.messages, QStringList{commun::Texte_Trop_Volumineux(tvs, kPlafond)});
    EXPECT_EQ(f.Panel4->text(), QString::fromUtf8(kInvalide));
    EXPECT_FALSE(f.Button2->isEnabled());
    EXPECT_TRUE(QDir(w.prog + QStringLiteral("@Temp")).entryList({QStringLiteral("*.travail")}, QDir::Dirs).isEmpty());
}

TEST_F(Verdicts, Enregistrement)
{
    QTemporaryDir dir;
    const QString donnees = dir.path() + QStringLiteral("/data");
    const QString config = dir.path() + QStringLiteral("/config");
    // This test takes folders of its own, so that it starts with no registration from earlier
    // windows. The suite's folders are put back at the end.
    qputenv("XDG_DATA_HOME", donnees.toUtf8());
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    QDir().mkpath(config);
    // One default for the signature type, to be replaced, among entries for other types that must
    // come through unchanged. The whole file is compared afterwards.
    Ecrit(config + QStringLiteral("/mimeapps.list"),
          "[Default Applications]\ntext/plain=editeur.desktop\napplication/x-tav-signature=autre.desktop\n\n"
          "[Added Associations]\nimage/png=vue.desktop;\n");
    {
        // Registration and the making of @Temp happen even when no file is given on the command
        // line.
        Fenetre w;
        w.lance(QString());
        EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('\n').toStdString();
        EXPECT_TRUE(QFileInfo(w.prog + QStringLiteral("@Temp")).isDir());
    }
    EXPECT_TRUE(Lit(donnees + QStringLiteral("/mime/packages/tav-signature.xml")).contains("<glob pattern=\"*.tvs\"/>"));
    const QByteArray entree = Lit(donnees + QStringLiteral("/applications/tav-visualiseur.desktop"));
    EXPECT_TRUE(entree.contains("MimeType=application/x-tav-signature;\n"));
    EXPECT_TRUE(entree.contains("Exec=\"")) << entree.toStdString();
    EXPECT_EQ(Lit(config + QStringLiteral("/mimeapps.list")),
              "[Default Applications]\ntext/plain=editeur.desktop\napplication/x-tav-signature=tav-visualiseur.desktop\n\n"
              "[Added Associations]\nimage/png=vue.desktop;\n");
    // Inside the quotes of an Exec line, the quote, dollar, backtick and backslash take a
    // backslash and the percent sign is doubled. The last %f stays outside the quotes, as the
    // place where the desktop puts the file.
    EXPECT_EQ(Commande_Bureau(QStringLiteral("/opt/mes programmes/a\"b$c`d\\e%f/TAVVisualiseur")),
              QStringLiteral("\"/opt/mes programmes/a\\\"b\\$c\\`d\\\\e%%f/TAVVisualiseur\" %f"));
    // A refused write is reported, and the document folder is made all the same.
    Ecrit(dir.path() + QStringLiteral("/fichier"), "x");
    // The data folder would lie beneath a regular file, so it cannot be created, whatever rights
    // the test runs with.
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/fichier/data")).toUtf8());
    {
        Fenetre w;
        w.lance(QString());
        // ASSERT and not EXPECT, because at(0) on the next line needs an entry.
        ASSERT_EQ(w.messages.size(), 1);
        EXPECT_TRUE(w.messages.at(0).startsWith(QString::fromUtf8("Impossible de créer le fichier")));
        EXPECT_TRUE(QFileInfo(w.prog + QStringLiteral("@Temp")).isDir());
    }
    // Later tests of the suite run in the same process and expect the shared folders.
    qputenv("XDG_DATA_HOME", (g->dir.path() + QStringLiteral("/xdg-data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (g->dir.path() + QStringLiteral("/xdg-config")).toUtf8());
}

TEST(Icone, ZKico)
{
    const QImage ico(Dossier_Tav() + QStringLiteral("/ZK.ico"));
    ASSERT_FALSE(ico.isNull());
    EXPECT_GE(ico.width(), 32);
}

TEST_F(Verdicts, RienPendantLaVerification)
{
    // A slow openssl: the window repaints meanwhile, but its buttons take
    // no click and it does not close.
    Fenetre w;
    QFile::rename(w.prog + QStringLiteral("openssl"), w.prog + QStringLiteral("openssl.reel"));
    Script_Ecrit(w.prog + QStringLiteral("openssl"),
                 "#!/bin/sh\nsleep 0.3\nexec '" + QFile::encodeName(w.prog) + "openssl.reel' \"$@\"\n");
    int vus = 0, actifs = 0, fermes = 0;
    QTimer sonde;
    std::unique_ptr<TForm1>* f = &w.f;
    QObject::connect(&sonde, &QTimer::timeout, [&] {
        if (!*f || (*f)->Active() || (*f)->Panel4->text() != QString::fromUtf8(kEnCours))
            return;
        ++vus;
        actifs += (*f)->Button2->isEnabled() + (*f)->Button3->isEnabled();
        fermes += (*f)->close();
    });
    sonde.start(50);
    TForm1& fen = w.lance(g->tvs(QStringLiteral("valide")));
    EXPECT_GT(vus, 0);
    EXPECT_EQ(actifs, 0);
    EXPECT_EQ(fermes, 0);
    EXPECT_EQ(fen.Panel4->text(), QString::fromUtf8(kValide));
    EXPECT_TRUE(fen.Button2->isEnabled());
}

/*
 * Runs real child processes through Processus_Execute and Openssl_Execute and checks exit code,
 * captured output and shown messages together. The child is the program named by TAV_ENFANT_ESSAI,
 * whose first argument selects a behaviour; copies of it under other names play openssl and
 * pkcs11-tool. Further cases look up and close windows by title and check the debug log block and
 * its window. The fixture collects the texts of shown messages and clears the program folder,
 * which is shared by the whole process, after each test.
 */
#include "Dialogues.h"
#include "Moteur.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

using namespace commun;

namespace {

// With the variable unset this is a null string, for which Processus_Execute returns -1, so the
// tests that launch the child fail instead of being skipped.
QString enfant()
{
    return qEnvironmentVariable("TAV_ENFANT_ESSAI");
}

// Records the messages the runner shows instead of showing them.
class Moteur : public ::testing::Test {
protected:
    void SetUp() override { tavtest::Application_Essai(); }
    // A test's temporary folder is already deleted here, so the next test must not inherit its
    // path.
    void TearDown() override { Repertoire_Programme_Fixe(QString()); }

    QStringList messages() const { return repondeur.textes(); }

    // GoogleTest builds a new fixture for each test, so texts recorded by one test never reach
    // another.
    tavtest::Repondeur repondeur;
};

} // namespace

TEST_F(Moteur, ExecuteSuitLesReglesDeLaSortie)
{
    QByteArray dixMille;
    while (dixMille.size() < 10000)
        dixMille += "0123456789";
    struct Cas {
        const char* ligne;
        int code;
        QByteArray sortie;
        bool message;
    };
    const Cas cas[] = {
        {"grand 10000", 0, dixMille.left(kSortieMax), false},  // not blocked, first 5000 bytes
        {"nul", 0, "0123456789", false},                       // cut at the first NUL
        {"code 3", 3, "", false},
        {"erreurs 1000000", 0, "fini", false},                 // stderr dropped, never blocking
        {"entree", 0, "eof:0", false},                         // the null device as input
        {"crash", -1, "", true},                               // a crash is a failed run, never 0
    };
    for (const Cas& c : cas) {
        // The responder lives for the whole test, so each row starts from an empty record and is
        // judged on its own messages.
        repondeur.demandes.clear();
        // The prefix shows that output is appended: the "erreurs" row ends as "avant:fini", and a
        // crash leaves just "avant:".
        QByteArray sortie = "avant:";
        EXPECT_EQ(Processus_Execute(enfant(), QString::fromLatin1(c.ligne), sortie), c.code) << c.ligne;
        EXPECT_EQ(sortie, "avant:" + c.sortie) << c.ligne;
        EXPECT_EQ(messages(), c.message ? QStringList{QString::fromUtf8(kMessageErreurAleatoire)}
                                      : QStringList())
            << c.ligne;
    }
}

TEST_F(Moteur, ProgrammeAbsentNeDonneRien)
{
    QByteArray sortie = "avant";
    // A missing program and an empty name both give -1 like a crash, but without the crash message
    // and with the output untouched.
    EXPECT_EQ(Processus_Execute(QStringLiteral("/nulle/part/programme"), QStringLiteral("a"), sortie), -1);
    EXPECT_EQ(Processus_Execute(QString(), QStringLiteral("a"), sortie), -1);
    EXPECT_EQ(sortie, "avant");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Moteur, LEnfantNaNiTerminalNiCoreNiReglagesOpenssl)
{
    // Set in this process, where a child would normally inherit them; the "non" lines expected
    // below show that the runner removes them.
    qputenv("OPENSSL_CONF", "/tmp/reglage-de-l-appelant.cnf");
    qputenv("OPENSSL_ENGINES", "/tmp/moteurs-de-l-appelant");
    QByteArray sortie;
    const int code = Processus_Execute(enfant(), QStringLiteral("etat"), sortie);
    // Unset before the checks, so that the tests that follow do not see these values.
    qunsetenv("OPENSSL_CONF");
    qunsetenv("OPENSSL_ENGINES");
    EXPECT_EQ(code, 0);
    // Normal priority: the caller's own, nothing raised.
    const QByteArray priorite = QByteArray::number(::getpriority(PRIO_PROCESS, 0));
    // The report is compared as a whole, so an extra, missing or reordered line fails too.
    EXPECT_EQ(sortie, "session=1\ntty=0\ncore=0\npriorite=" + priorite
                          + "\nOPENSSL_CONF=non\nOPENSSL_ENGINES=non\n");
}

TEST_F(Moteur, LesEvenementsSontTraitesPendantLAttente)
{
    int tics = 0;
    QTimer minuterie;
    QObject::connect(&minuterie, &QTimer::timeout, [&] { ++tics; });
    minuterie.start(50);
    QByteArray sortie;
    EXPECT_EQ(Processus_Execute(enfant(), QStringLiteral("dort 600"), sortie), 0);
    EXPECT_EQ(sortie, "reveil");
    // The timer fires only if Processus_Execute runs the event loop while it waits; a plain
    // blocking wait would leave tics at 0. Three ticks need about 150 ms, which leaves a slow
    // machine some margin.
    EXPECT_GE(tics, 3);
}

TEST_F(Moteur, OpensslDuDossierDuProgramme)
{
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    // The space in the folder name checks that the program path is not split like a command line.
    const QString programme = dossier.path() + QStringLiteral("/Mon programme/");
    ASSERT_TRUE(QDir().mkpath(programme));
    Repertoire_Programme_Fixe(programme);

    // No openssl there: -1, an empty output, nothing shown.
    QByteArray sortie = "ancien";
    // Unlike Processus_Execute with a missing program, this call empties the output even though
    // nothing ran.
    EXPECT_EQ(Openssl_Execute(QStringLiteral("version"), sortie), -1);
    EXPECT_EQ(sortie, "");
    EXPECT_TRUE(messages().isEmpty());

    ASSERT_TRUE(QFile::copy(enfant(), programme + QStringLiteral("openssl")));
    sortie = "ancien";
    EXPECT_EQ(Openssl_Execute(QStringLiteral("x509 -subject -in \"Certif X.cer\""), sortie), 7);
    EXPECT_EQ(sortie, "sortie du faux openssl");
    // The child's record holds the folder without its trailing slash, then one argument per line.
    // "Certif X.cer" on a single line shows that the quotes grouped it and were removed.
    EXPECT_EQ(tavtest::Lit(programme + QStringLiteral("appel.txt")),
              QFile::encodeName(QDir(programme).absolutePath()) + "\nx509\n-subject\n-in\nCertif X.cer\n");

    // An empty line runs nothing and leaves the output alone.
    QFile::remove(programme + QStringLiteral("appel.txt"));
    sortie = "ancien";
    EXPECT_EQ(Openssl_Execute(QString(), sortie), -1);
    EXPECT_EQ(sortie, "ancien");
    // The record was not cleared since the start of the test, so a single entry also proves that
    // the x509 run, despite its code 7, showed nothing.
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8(kMessageCommandeAbsente)});
    EXPECT_FALSE(QFile::exists(programme + QStringLiteral("appel.txt")));
}

TEST_F(Moteur, DossierDuProgrammeInaccessible)
{
    // A folder that does not exist raises Erreur, whereas an existing folder without openssl gives
    // -1.
    Repertoire_Programme_Fixe(QStringLiteral("/nulle/part/TAV"));
    QByteArray sortie;
    try {
        Openssl_Execute(QStringLiteral("version"), sortie);
        ADD_FAILURE() << "no error raised";
    } catch (const Erreur& e) {
        EXPECT_EQ(e.texte(), QStringLiteral("Fichier introuvable"));
    }
}

TEST_F(Moteur, FermerParNomNeTermineQueSesPropresEnfants)
{
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    const QString outil = dossier.path() + QStringLiteral("/pkcs11-tool");
    ASSERT_TRUE(QFile::copy(enfant(), outil));

    // One started by the program, one of the same name that it did not
    // start (the test runs it by hand and ends it itself).
    QProcess sien;
    // Both processes are children of this test and share a name; only this one goes through
    // Processus_Prepare, and that is what lets it be found and ended by name.
    Processus_Prepare(sien, outil, {QStringLiteral("dort"), QStringLiteral("30000")});
    sien.start();
    ASSERT_TRUE(sien.waitForStarted());
    QProcess etranger;
    etranger.start(outil, {QStringLiteral("dort"), QStringLiteral("30000")});
    ASSERT_TRUE(etranger.waitForStarted());

    EXPECT_FALSE(Processus_Termine(QStringLiteral("autre-outil.exe")));
    // The name matches without regard to case and without its ".exe": "PKCS11-tool.exe" finds the
    // file pkcs11-tool.
    Programme_Ferme(QStringLiteral("PKCS11-tool.exe"));
    EXPECT_EQ(sien.state(), QProcess::NotRunning);
    EXPECT_EQ(etranger.state(), QProcess::Running);
    // Only the unprepared namesake still runs, so there is nothing left to end.
    EXPECT_FALSE(Processus_Termine(QStringLiteral("pkcs11-tool.exe")));

    etranger.kill();
    etranger.waitForFinished();
}

TEST_F(Moteur, FenetresCherchéesParmiLesSiennes)
{
    QWidget autre;
    autre.setWindowTitle(QStringLiteral("TAVSignature"));
    QWidget premiere;
    premiere.setWindowTitle(QStringLiteral("pkcs11-tool.exe"));
    QWidget seconde;
    seconde.setWindowTitle(QStringLiteral("Sortie de PKCS11-TOOL.EXE"));
    for (QWidget* w : {&autre, &premiere, &seconde})
        w->show();

    // Listed newest first: the one shown first is the last match.
    EXPECT_EQ(Fenetre_Cherche(QStringLiteral("pkcs11-tool.exe")), &premiere);
    // Part of a title is enough, in any case.
    EXPECT_EQ(Fenetre_Cherche(QStringLiteral("sortie de pkcs11")), &seconde);
    EXPECT_EQ(Fenetre_Cherche(QStringLiteral("absent")), nullptr);
    // An empty search must find nothing, although every title contains the empty string.
    EXPECT_EQ(Fenetre_Cherche(QString()), nullptr);

    // Closes every matching window, not just the one Fenetre_Cherche returns.
    Programme_Ferme(QStringLiteral("pkcs11-tool.exe"));
    EXPECT_FALSE(premiere.isVisible());
    EXPECT_FALSE(seconde.isVisible());
    EXPECT_TRUE(autre.isVisible());
}

TEST_F(Moteur, JournalDeDebugage)
{
    // The switch is off: the log stays empty and nothing is shown.
    QString journal = QStringLiteral("avant");
    Debug_Message(QString::fromUtf8(kTitreJournalOpenssl), QStringLiteral("texte"), journal);
    EXPECT_EQ(journal, QString());
    EXPECT_TRUE(Debug_Journal.isEmpty());

    // The block starts and ends with a line break, so the split yields an empty first and last
    // piece around five lines.
    const QStringList bloc = Debug_Bloc(QStringLiteral("Titre"), QStringLiteral("ligne")).split(QStringLiteral("\r\n"));
    ASSERT_EQ(bloc.size(), 7);
    EXPECT_EQ(bloc[0], QString());
    EXPECT_EQ(bloc[1], QStringLiteral("#####"));
    EXPECT_EQ(bloc[2], QStringLiteral("Titre"));
    EXPECT_TRUE(bloc[3].startsWith(QStringLiteral("Date : "))) << bloc[3].toStdString();
    EXPECT_EQ(bloc[4], QStringLiteral("#####"));
    EXPECT_EQ(bloc[5], QStringLiteral("ligne"));
    EXPECT_EQ(bloc[6], QString());
    EXPECT_EQ(Debug_Bloc(QString(), QString()), QStringLiteral("\r\n"));
}

TEST_F(Moteur, FenetreDeDebugage)
{
    QString titre;
    QSize taille;
    QRect liste;
    // Stays -1 if the dialog has no list, which tells that case from an empty list.
    int lignes = -1;
    repondeur.fenetre = [&](QDialog& fenetre) {
        titre = fenetre.windowTitle();
        taille = fenetre.size();
        if (auto* l = fenetre.findChild<QListWidget*>()) {
            liste = l->geometry();
            lignes = l->count();
        }
        fenetre.close();
    };
    Debug_Fenetre(QStringLiteral("un\r\ndeux\r\ntrois\r\n"));
    EXPECT_EQ(titre, QStringLiteral(" Message de débugage"));
    EXPECT_EQ(taille, QSize(700, 400));
    // A margin of 10 on each side: 700 - 20 = 680 and 400 - 20 = 380.
    EXPECT_EQ(liste, QRect(10, 10, 680, 380));
    // The final line break does not add a fourth, empty row.
    EXPECT_EQ(lignes, 3);
}

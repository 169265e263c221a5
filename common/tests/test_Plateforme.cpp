/*
 * Checks the helpers between the program and the system: command line splitting and quoting, ANSI
 * conversion, error texts, paths, stopping a child with its descendants, and a window's one-time
 * start-up work. The first cases compare results with fixed values; the last two depend on
 * processes or events and poll with time limits. There is no fixture, so a test that changes the
 * program folder or TAV_WINDOWS_DIR clears it itself.
 */
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

using namespace commun;

TEST(Plateforme, LigneDecoupeSuitLesReglesWindows)
{
    struct Cas {
        const char* ligne;
        QStringList attendu;
    };
    // Blank input gives no argument, while a pair of quotes gives one empty argument. Quotes group
    // text without ending the word, so x"y z"w is the single argument xy zw.
    const Cas cas[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"C:\\Mes documents\\feuille.crf\"", {"C:\\Mes documents\\feuille.crf"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"a\\\\b", {"a\\\\b"}},            // backslashes not before a quote stay
        {"a\\\"b", {"a\"b"}},              // \" is a literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},      // \\" : one backslash, quote opens
        {"\"a\"\"b\"", {"a\"b"}},          // "" inside quotes
        {"x\"y z\"w", {"xy zw"}},
        {"pass:\"1 2\\\"3\"", {"pass:1 2\"3"}},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(Ligne_Decoupe(QString::fromUtf8(c.ligne)), c.attendu) << c.ligne;
}

TEST(Plateforme, LigneCiteEstLInverseDuDecoupage)
{
    // The entry "fin \" needs quotes for its space, and its last backslash must then be doubled,
    // or it would escape the closing quote and the round trip would fail.
    const QStringList arguments = {"simple", "", "a b", "fin\\", "fin \\", "q\"uote",
                                   "\\\\\"", "é è", "\t", "a\\\\b"};
    for (const QString& a : arguments)
        EXPECT_EQ(Ligne_Decoupe(Ligne_Cite(a)), QStringList{a}) << a.toStdString();
    EXPECT_EQ(Ligne_Decoupe(Ligne_Cite("a") + " " + Ligne_Cite("b c")), (QStringList{"a", "b c"}));
}

TEST(Plateforme, AnsiAllerRetourSurTousLesOctets)
{
    QByteArray tous;
    for (int i = 0; i < 256; ++i)
        tous += static_cast<char>(i);
    // Byte 0x80 is the euro sign, as in Windows-1252, where a few values such as 0x81 have no
    // character; these must survive the round trip too.
    EXPECT_EQ(Texte_Ansi(Ansi_Texte(tous)), tous);
    // The literal is split because d, e and c are hex digits and would otherwise be read as part
    // of \xE9.
    EXPECT_EQ(Ansi_Texte("M\xE9" "decin \x80"), QString::fromUtf8("Médecin €"));
    bool complet = true;
    // A character outside the code page becomes "?" and sets the flag to false; the flag starts
    // true so that the change is visible.
    EXPECT_EQ(Texte_Ansi(QString::fromUtf8("a\u4E2Db"), &complet), QByteArray("a?b"));
    EXPECT_FALSE(complet);
}

TEST(Plateforme, TextesDErreurDuSysteme)
{
    EXPECT_EQ(Texte_ES(ENOENT), QString::fromUtf8("Fichier introuvable"));
    EXPECT_EQ(Texte_ES(EACCES), QString::fromUtf8("Accès au fichier refusé"));
    // ENOSPC has no text of its own and falls back to the numbered form.
    EXPECT_EQ(Texte_ES(ENOSPC), QString("Erreur E/S %1").arg(ENOSPC));
    try {
        Erreur_Ouverture("/x/y");
        FAIL();
    } catch (const Erreur& e) {
        EXPECT_EQ(e.texte(), QString("Impossible d'ouvrir le fichier /x/y"));
    }
    try {
        // -3 is zlib's Z_DATA_ERROR, and the text expected is zlib's own.
        Erreur_Zlib(-3);
        FAIL();
    } catch (const Erreur& e) {
        EXPECT_EQ(e.texte(), QString("data error"));
    }
}

TEST(Plateforme, CheminsEtNomsDeProgrammes)
{
    // Backslashes become slashes, and exactly one separator joins the parts whether or not the
    // folder ends with one.
    EXPECT_EQ(Chemin("/a/b/", "@Temp\\"), QString("/a/b/@Temp/"));
    EXPECT_EQ(Chemin("/a/b", "in.txt"), QString("/a/b/in.txt"));
    EXPECT_EQ(Chemin("/", "x"), QString("/x"));
    EXPECT_EQ(Nom_Programme("TAVSignature.exe"), QString("TAVSignature"));
    EXPECT_EQ(Nom_Programme("pkcs11-tool.EXE"), QString("pkcs11-tool"));
    // Only ".exe" is dropped, in any case; other extensions stay.
    EXPECT_EQ(Nom_Programme("cps_pkcs11_w32.dll"), QString("cps_pkcs11_w32.dll"));
    EXPECT_TRUE(Repertoire_Programme().endsWith('/'));
    Repertoire_Programme_Fixe("/tmp/tav-prog");
    EXPECT_EQ(Programme_Chemin("openssl.exe"), QString("/tmp/tav-prog/openssl"));
    Repertoire_Programme_Fixe(QString());
}

TEST(Plateforme, RepertoireWindowsCreeEtTermineParUnSeparateur)
{
    QTemporaryDir tmp;
    // Neither level exists yet, so the call has to create both.
    const QString dossier = tmp.path() + "/win/sys";
    qputenv("TAV_WINDOWS_DIR", dossier.toUtf8());
    EXPECT_EQ(Repertoire_Windows(), dossier + "/");
    EXPECT_TRUE(QDir(dossier).exists());
    qunsetenv("TAV_WINDOWS_DIR");
}

// A child stopped goes with what it started itself: nothing of it is left.
TEST(Plateforme, UnEnfantArreteEmporteSesPropresEnfants)
{
    QTemporaryDir dossier;
    const QString pid = dossier.filePath("petit-enfant");
    QProcess p;
    // The shell writes the pid of its background sleep, then waits, so it is still running when it
    // is stopped.
    Processus_Prepare(p, "/bin/sh", {"-c", "sleep 60 & echo $! > '" + pid + "'; wait"});
    p.start();
    ASSERT_TRUE(p.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    // The shell creates the file before writing to it, so the loop waits for content, not for
    // existence.
    while (tavtest::Lit(pid).trimmed().isEmpty() && t.elapsed() < 30000)
        QThread::msleep(10);
    const QByteArray petit = tavtest::Lit(pid).trimmed();
    ASSERT_FALSE(petit.isEmpty());
    EXPECT_TRUE(Processus_Arrete(p));
    EXPECT_EQ(p.state(), QProcess::NotRunning);
    // The grandchild, re-parented, is reaped by whoever adopts it: it is
    // gone, or a zombie at most, once its group was killed.
    for (t.restart(); t.elapsed() < 10000; QThread::msleep(10)) {
        // In /proc stat the state letter follows the command name in parentheses, so ") Z " marks
        // a zombie; an empty read means the process is gone.
        const QByteArray etat = tavtest::Lit("/proc/" + QString::fromLatin1(petit) + "/stat");
        if (etat.isEmpty() || etat.contains(") Z "))
            break;
    }
    const QByteArray etat = tavtest::Lit("/proc/" + QString::fromLatin1(petit) + "/stat");
    EXPECT_TRUE(etat.isEmpty() || etat.contains(") Z ")) << etat.toStdString();
    EXPECT_FALSE(Processus_Arrete(p)); // not running any more
}

// The start-up work runs once, queued after the first drawing or
// activation, whatever comes after.
TEST(Plateforme, LaPremiereActivationNeSeFaitQuUneFois)
{
    tavtest::Application_Essai();
    QWidget fenetre;
    int fois = 0;
    bool montreeAvant = false;
    Activation* a = Premiere_Activation(&fenetre, [&] {
        ++fois;
        montreeAvant = fenetre.isVisible();
    });
    // Events handled before the window is shown must not trigger the work.
    QCoreApplication::processEvents();
    EXPECT_FALSE(a->Lancee());
    fenetre.show();
    EXPECT_EQ(fois, 0); // queued, never run inside the show or the paint
    // qWaitFor runs the event loop, which the queued call needs, and returns as soon as the count
    // reaches 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fois == 1; }, 20000));
    EXPECT_TRUE(a->Lancee());
    EXPECT_TRUE(montreeAvant);
    fenetre.hide();
    fenetre.show();
    // Showing the window again and sending an activation repeat both kinds of trigger.
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&fenetre, &activation);
    QTest::qWait(50);  // time for a repeat, were one queued, to run
    EXPECT_EQ(fois, 1);
}

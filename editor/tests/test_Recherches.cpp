// The card lookups in the window: the CPS card's subject read into the
// professional's values, runs with the test card, without one, with stale
// files and with fake pkcs11-tools; the Vitale card's insured and chosen
// beneficiary in the fields. Nothing is left behind: no working folder, no
// child.
#include "Extensions.h"
#include "FenetreCerfa.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "Recherches.h"
#include "TestOutils.h"
#include "Vitale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace cerfa;

namespace {

// ------------------------------------------------------------- the subject

TEST(CPS_Sujet, ValeursParNomExact)
{
    // This tail stands for the certificate block after the subject line. The case "sans
    // certificat" has a good subject but no tail and expects three empty values, so a subject
    // alone is not enough. The CR LF case shows that the BEGIN line already is.
    const QByteArray fin = "\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    struct Cas {
        const char* nom;
        QByteArray sortie;
        const char *sn, *gn, *adeli;
    };
    // The professional's number is CN without its first character: 0751234567 gives 751234567,
    // 0111 gives 111, and a lone 0 gives nothing. A label counts only right after a slash, so the
    // "SN=" inside "O=ASN=X" is passed over. The doubled backslashes put the text \xC3\xA9 itself
    // in the output, to be decoded by the function; bytes that are no valid UTF-8, such as E9,
    // still come out as é.
    const QList<Cas> cas = {
        {"forme de la carte", "subject=/C=FR/O=Cabinet m\\xC3\\xA9dical de test/CN=0751234567/SN=DUPONT/GN=H\\xC3\\xA9l\\xC3\\xA8ne" + fin,
         "DUPONT", "Hélène", "751234567"},
        {"GN avant CN", "subject=/C=FR/GN=H\\xC3\\xA9l\\xC3\\xA8ne/CN=0751234567/SN=DUPONT" + fin, "DUPONT", "Hélène", "751234567"},
        {"SN et CN en dernier", "subject=/GN=Jean/SN=MARTIN/CN=0123456789" + fin, "MARTIN", "Jean", "123456789"},
        {"SN= dans une valeur", "subject=/O=ASN=X/OU=GN=Y/CN=0111/SN=DUPONT/GN=Z" + fin, "DUPONT", "Z", "111"},
        {"libellés absents", "subject=/C=FR/O=Cabinet" + fin, "", "", ""},
        {"UTF-8 invalide", "subject=/SN=DUPONT/GN=H\\xE9l\\xE8ne/CN=0751234567" + fin, "DUPONT", "Hélène", "751234567"},
        {"forme par défaut d'OpenSSL 3",
         "subject=C = FR, O = Cabinet, CN = 0751234567, SN = DUPONT, GN = H\\C3\\A9l\\C3\\A8ne" + fin, "", "", ""},
        {"fin CR LF", "subject=/SN=DUPONT/GN=Anne\r\n-----BEGIN CERTIFICATE-----\n", "DUPONT", "Anne", ""},
        {"CN d'un caractère", "subject=/CN=0/SN=A/GN=B" + fin, "A", "B", ""},
        {"sans certificat", "subject=/SN=DUPONT/GN=Anne/CN=0751234567\n", "", "", ""},
        {"vide", "", "", "", ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const CPS_Valeurs v = CPS_Sujet_Valeurs(c.sortie);
        // The expected texts are UTF-8 literals, so they go through fromUtf8 for the accents to
        // compare equal. An empty literal equals a null QString too, so both forms of "no value"
        // pass.
        EXPECT_EQ(v.Nom, QString::fromUtf8(c.sn));
        EXPECT_EQ(v.Prenom, QString::fromUtf8(c.gn));
        EXPECT_EQ(v.Adeli, QString::fromUtf8(c.adeli));
    }
}

// ------------------------------------------------------------- in the window

class Recherche : public cerfatest::Fenetre {
protected:
    // One card serves the whole suite, so a test must leave its files as they are. A test that
    // wants no card points SOFTHSM2_CONF elsewhere instead.
    static void SetUpTestSuite() { carte = std::make_unique<tavtest::Carte_Temporaire>(); }
    // Released at the end of the suite; as a static member it would otherwise live until the
    // program exits.
    static void TearDownTestSuite() { carte.reset(); }
    void SetUp() override
    {
        // The base goes first, because prog, used in the next lines, belongs to it.
        cerfatest::Fenetre::SetUp();
        // The card's module stands in the program folder.
        qputenv("TAV_WINDOWS_DIR", QFile::encodeName(prog));
        // Set again before each test, since some tests leave the variable pointing at a file that
        // does not exist. Programs started by the lookup inherit it.
        qputenv("SOFTHSM2_CONF", QFile::encodeName(carte->softhsm2Conf));
        // Fresh settings first, then the two pauses: in the other order the reset would undo them.
        Recherches_Config() = Recherches_Reglages();
        Recherches_Config().pauseFin = 0;
        Recherches_Config().pauseConversion = 0;
    }
    void TearDown() override
    {
        // The base is torn down while the test's settings and environment still hold.
        cerfatest::Fenetre::TearDown();
        // The settings may hold lambdas that refer to a test's local variables, as the clock and
        // the list choice do in the Vitale test. Replacing them here keeps any from being called
        // after those variables are gone.
        Recherches_Config() = Recherches_Reglages();
        qunsetenv("TAV_WINDOWS_DIR");
    }
    // Writes a fake tool under the real one's name in the program folder, where the lookup takes
    // it first. The interpreter line is added here, so a caller passes the body alone. The fake
    // stays until it is overwritten.
    void faux(const QByteArray& script)
    {
        tavtest::Script_Ecrit(prog + QStringLiteral("pkcs11-tool"), "#!/bin/bash\n" + script);
    }
    // No working folder of a lookup stays in the program folder.
    QStringList dossiersCPS() const
    {
        // Hidden entries are asked for as well, since entryList leaves them out by default and a
        // dot-named folder would go unnoticed.
        return QDir(prog).entryList({QLatin1String(Prefixe_Dossier_CPS) + QLatin1Char('*')},
                                    QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void lance(TForm1& w)
    {
        // The lookup runs inside Action, as the menu commands do in the other tests, and this call
        // returns only when the lookup is over.
        w.Action([&] { CPS_Recherche(w); });
    }
    // A pointer, so that the card is made when the suite starts and not during static
    // initialisation; inline lets the member be defined in the class.
    static inline std::unique_ptr<tavtest::Carte_Temporaire> carte;
};

TEST_F(Recherche, LaCarteDonneLePraticienDansLesChamps)
{
    // The hook must be in place before the window opens its document: the lookup runs during the
    // opening, ahead of the fields that show its values.
    Extensions_Editeur().CPS_Recherche = CPS_Recherche;
    // What an earlier run left in the program folder is not the card's.
    tavtest::Ecrit(prog + QStringLiteral("Certif-X.cer"), "ancien");
    tavtest::Ecrit(prog + QStringLiteral("SigncertDER.cer"), "ancien");
    ouvre({exemple});
    // The two stale files hold the word "ancien" and no certificate, so these values can only have
    // come from the card.
    EXPECT_EQ(Etat().CPS_Nom, QStringLiteral("DUPONT"));
    EXPECT_EQ(Etat().CPS_Prenom, QStringLiteral("Hélène"));
    EXPECT_EQ(Etat().CPS_Adeli, QStringLiteral("751234567"));
    EXPECT_EQ(champ(QStringLiteral("Médecin CPS : Nom+Prénom"))->text(), QStringLiteral("DUPONT Hélène"));
    EXPECT_EQ(champ(QStringLiteral("Médecin CPS : ADELI"))->text(), QStringLiteral("751234567"));
    // The status panel shown during a lookup is hidden again, and further down no dialog or
    // message has been asked for.
    EXPECT_FALSE(f->Panel2->isVisible());
    EXPECT_TRUE(dossiersCPS().isEmpty());
    EXPECT_TRUE(demandes.isEmpty());
    // The process is in the program folder once the lookup is over. Canonical paths are compared
    // because the temporary folder may itself be reached through a link.
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(prog).canonicalPath());
}

// Every way the card gives nothing: the values stay empty, the panel goes,
// nothing is left behind, and a stale certificate is never taken.
TEST_F(Recherche, SansCertificatRienNEstPrisEtRienNeReste)
{
    // Copies a genuine certificate under a relative name, so it lands in the folder the tool was
    // started in. The late and failing cases thus offer a good certificate, and taking it would
    // show as DUPONT.
    const QByteArray der = "cp '" + QFile::encodeName(carte->dossier) + "card.der' SigncertDER.cer";
    const QString pid = tmp.filePath(QStringLiteral("pid"));
    // The shell notes its own process number. With "exec" the sleep keeps that number, so the file
    // names the very process that could be left running.
    const QByteArray note = "echo $$ > '" + QFile::encodeName(pid) + "'; ";
    struct Cas {
        const char* nom;
        QByteArray script;  // empty: the real pkcs11-tool
        QByteArray softhsm;
    };
    // The late case delivers only after two seconds, past the wait set below; the last two write a
    // good certificate but then hang or exit with 3. An output file is therefore not enough: the
    // tool must also end in time and succeed. The case with the real tool has to stay first, as
    // nothing removes a fake once it is written.
    const QList<Cas> cas = {
        {"pas de carte", "", "/nonexistent/softhsm2.conf"},
        {"en retard", note + "sleep 2; " + der + "\n", ""},
        {"muet", note + "exec sleep 60\n", ""},
        {"écrit puis se tait", note + der + "; exec sleep 60\n", ""},
        {"écrit et échoue", note + der + "; exit 3\n", ""},
    };
    TForm1& w = ouvre();
    // Limits the wait, so that a tool sleeping for 60 seconds is given up long before it ends.
    Recherches_Config().attentes = 60;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Removed for each case, so the number read further down is never that of the case before.
        QFile::remove(pid);
        if (!c.script.isEmpty())
            faux(c.script);
        if (!c.softhsm.isEmpty())
            qputenv("SOFTHSM2_CONF", c.softhsm);
        // A valid certificate under an output name: if the lookup took a stale file, the name
        // would be filled in.
        tavtest::Ecrit(prog + QStringLiteral("Certif-X.cer"), tavtest::Lit(carte->certificat));
        // A value from before, so that finding it empty afterwards proves the lookup cleared it.
        Etat().CPS_Nom = QStringLiteral("ancien");
        QElapsedTimer t;
        t.start();
        lance(w);
        // Far below the 60 seconds of the sleeping scripts, with room for a slow machine: passing
        // means the lookup did not wait for them to end.
        EXPECT_LT(t.elapsed(), 15000);
        EXPECT_TRUE(Etat().CPS_Nom.isEmpty());
        EXPECT_TRUE(Etat().CPS_Prenom.isEmpty());
        EXPECT_TRUE(Etat().CPS_Adeli.isEmpty());
        EXPECT_FALSE(w.Panel2->isVisible());
        EXPECT_TRUE(dossiersCPS().isEmpty());
        EXPECT_TRUE(demandes.isEmpty());
        const QByteArray n = tavtest::Lit(pid).trimmed();
        // The real tool notes no number, and a script stopped before its first line leaves none
        // either; there is then no process to look for.
        if (!c.script.isEmpty() && !n.isEmpty()) {
            // The /proc entry lasts until the process has ended and its parent has collected it,
            // so an uncollected child fails the check as well.
            EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(n) + QStringLiteral("/cmdline")))
                << "pkcs11-tool left running";
        }
        // Only the first case changes the variable, but putting it back here keeps the cases
        // independent.
        qputenv("SOFTHSM2_CONF", QFile::encodeName(carte->softhsm2Conf));
    }
}

// During the wait the window takes no input; a close asked then happens
// once the lookup is over.
TEST_F(Recherche, PendantLAttenteLaFenetreNeRecoitRienEtSeFermeEnsuite)
{
    TForm1& w = ouvre({exemple});
    // The fake never answers within the wait, which leaves time for the timer below to act in the
    // middle of the lookup.
    faux("exec sleep 60\n");
    Recherches_Config().attentes = 60;
    QLineEdit* lieu = champ(QStringLiteral("Lieu"));
    ASSERT_TRUE(lieu);
    lieu->setFocus();
    // Starts as false, so the test fails as well if the timer never fires.
    bool visibleApres = false;
    // Armed before the lookup, because lance does not return until it is over: the timer fires
    // from the events handled during the wait.
    QTimer::singleShot(100, [&] {
        QTest::keyClicks(lieu, QStringLiteral("xyz"));
        QTest::mouseClick(lieu, Qt::LeftButton);
        // The close is asked in the middle of the wait, and the next line notes that the window is
        // still there right after it.
        w.close();
        visibleApres = w.isVisible();
    });
    lance(w);
    EXPECT_TRUE(visibleApres);
    EXPECT_TRUE(lieu->text().isEmpty());
    // The close is carried out by events that run after lance has returned, hence a wait with a
    // limit and not an immediate check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 20000));
}

// A lookup that fails shows its error and leaves the page to open.
TEST_F(Recherche, UneErreurEstMontreeEtLaPageSOuvre)
{
    Extensions_Editeur().CPS_Recherche = CPS_Recherche;
    // The working folder cannot be made: a program folder under a file.
    tavtest::Ecrit(tmp.filePath(QStringLiteral("fichier")), "x");
    ouvre();
    // No folder can be made below a regular file, whatever the user's rights, so the failure does
    // not depend on who runs the test. The window was opened before, while the folder was still
    // good.
    commun::Repertoire_Programme_Fixe(tmp.filePath(QStringLiteral("fichier/TAV/")));
    f->CERFA_Charge(exemple);
    // Put back before the ASSERT below, which would leave the test at once if it failed.
    commun::Repertoire_Programme_Fixe(prog);
    ASSERT_EQ(erreurs().size(), 1);
    EXPECT_FALSE(f->Panel2->isVisible());
    EXPECT_TRUE(Etat().CPS_Nom.isEmpty());
    EXPECT_EQ(Etat().Nb_Champs, 13);  // the page opened all the same
}

// What an earlier version or a crash left in the program folder goes at
// each lookup, found or not: a link of that name goes itself, its target
// stays.
TEST_F(Recherche, LesRestesDUnAncienPassageSontEffaces)
{
    Extensions_Editeur().CPS_Recherche = CPS_Recherche;
    Extensions_Editeur().Vitale_Recherche = Vitale_Recherche;
    // Answers in place of the list dialog, which would wait for a user; 0 stands for the insured
    // with no beneficiary.
    Recherches_Config().Liste_Choisit = [](QWidget*, const QStringList&) { return 0; };
    const QString victime = tmp.filePath(QStringLiteral("victime.txt"));
    tavtest::Ecrit(victime, "à garder");
    struct Cas {
        const char* nom;
        bool carte;
    };
    for (const Cas& c : {Cas{"avec les cartes", true}, Cas{"sans carte", false}}) {
        SCOPED_TRACE(c.nom);
        if (c.carte)
            tavtest::Ecrit(prog + QStringLiteral("@Api/api_lec.ini"), "carte=Carte-3.xml\n");
        else
            QFile::remove(prog + QStringLiteral("@Api/api_lec.ini"));
        qputenv("SOFTHSM2_CONF", c.carte ? QFile::encodeName(carte->softhsm2Conf) : "/nonexistent/softhsm2.conf");
        // The real cards get a long wait; without a card nothing can come, so a short one spares
        // time.
        Recherches_Config().attentes = c.carte ? 500 : 5;
        tavtest::Ecrit(prog + QStringLiteral("Certif-X.cer"), "ancien");
        // QFile::link does not replace an existing name, so in the second round this ASSERT also
        // proves that the first round removed the link.
        ASSERT_TRUE(QFile::link(victime, prog + QStringLiteral("SigncertDER.cer")));
        ASSERT_TRUE(QFile::link(victime, prog + QStringLiteral("CV_Xml.txt")));
        ouvre({exemple});
        // The name is empty exactly when there is no card, so the cleaning is checked after a
        // success and after a failure.
        EXPECT_EQ(Etat().CPS_Nom.isEmpty(), !c.carte);
        EXPECT_EQ(Etat().Assure_Nom.isEmpty(), !c.carte);
        for (const char* nom : {"Certif-X.cer", "SigncertDER.cer", "CV_Xml.txt"}) {
            // exists() follows a link to its target, so isSymLink() is asked too: a link that
            // stayed must fail the test even if its target were gone.
            const QFileInfo reste(prog + QLatin1String(nom));
            EXPECT_FALSE(reste.exists() || reste.isSymLink()) << nom;
        }
        EXPECT_EQ(tavtest::Lit(victime), "à garder");
        EXPECT_TRUE(demandes.isEmpty());
        f->close();
        f.reset();
    }
}

// ------------------------------------------------------------- Vitale

TEST_F(Recherche, VitaleLAssureEtLeBeneficiaireChoisi)
{
    Extensions_Editeur().Vitale_Recherche = Vitale_Recherche;
    // The ini names the card to be read; removing the file, further down, is how this test takes
    // the card away.
    tavtest::Ecrit(prog + QStringLiteral("@Api/api_lec.ini"), "carte=Carte-3.xml\n");
    QStringList montrees;
    struct Cas {
        int choix;
        int annee;
        const char *benef, *naissance;
    };
    // The choice counts from 1 in the list, so 3 is Élodie, and 0 falls back on the insured. The
    // card's year has two digits: 14 is read as 2014 when the clock says 2026, but as 1914 when it
    // says 2013, since a birth cannot lie ahead.
    const QList<Cas> cas = {
        {3, 2026, "MARTIN Élodie", "03/09/2014"},
        {3, 2013, "MARTIN Élodie", "03/09/1914"},  // the clock sets the century
        {0, 2026, "MARTIN Jean-pierre", "12/03/1985"},
        {1, 2026, "MARTIN Jean-pierre", "12/03/1985"},
        {2, 2026, "MARTIN Sophie", "21/05/1987"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.choix);
        Recherches_Config().Horloge = [&] { return QDate(c.annee, 6, 1); };
        Recherches_Config().Liste_Choisit = [&](QWidget*, const QStringList& lignes) {
            // Keeps the lines offered, so that the test can check the list as well as the outcome
            // of the choice.
            montrees = lignes;
            return c.choix;
        };
        ouvre({exemple});
        ASSERT_EQ(montrees.size(), 3);
        // The list shows the names in capitals, padded with blanks into columns, while the field
        // shows "MARTIN Élodie" trimmed and recased.
        EXPECT_EQ(montrees[2], QStringLiteral("MARTIN              ÉLODIE              "));
        EXPECT_EQ(champ(QStringLiteral("Assuré : Nom"))->text(), QStringLiteral("MARTIN"));
        EXPECT_EQ(champ(QStringLiteral("Assuré : Prénom"))->text(), QStringLiteral("Jean-pierre"));
        EXPECT_EQ(champ(QStringLiteral("Assuré : Immatriculation+Clé"))->text(), QStringLiteral("1850375123456 78"));
        EXPECT_EQ(champ(QStringLiteral("Bénéficiaire : Nom+Prénom"))->text(), QString::fromUtf8(c.benef));
        EXPECT_EQ(champ(QStringLiteral("Bénéficiaire : Date de Naissance"))->text(), QString::fromUtf8(c.naissance));
        // With choice 0 the beneficiary's number stays empty, although the name and birth date
        // fields still show the insured's.
        EXPECT_EQ(Etat().Benef_Immat.isEmpty(), c.choix == 0);
        EXPECT_FALSE(f->Panel2->isVisible());
        EXPECT_FALSE(QFile::exists(prog + QStringLiteral("CV_Xml.txt")));
        f->close();
        f.reset();
    }
    // No card: no list, nothing filled.
    QFile::remove(prog + QStringLiteral("@Api/api_lec.ini"));
    // A mark that the callback would overwrite: finding it unchanged proves that no list was
    // shown.
    montrees = {QStringLiteral("pas montrée")};
    ouvre({exemple});
    EXPECT_EQ(montrees, QStringList{QStringLiteral("pas montrée")});
    EXPECT_TRUE(champ(QStringLiteral("Assuré : Nom"))->text().isEmpty());
    EXPECT_TRUE(demandes.isEmpty());
}

} // namespace

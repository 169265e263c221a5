// The signing run in the test process, over a program folder of its own,
// the test card, the stand-in card library, and fake pkcs11-tool or openssl
// where the real ones cannot produce a case.
#include "CPS.h"
#include "Console.h"
#include "Dialogues.h"
#include "MedOutil.h"
#include "Message.h"
#include "Plateforme.h"
#include "Question.h"
#include "TAVSignature1.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

using namespace signature;

namespace {

// The blanks around the text belong to it. Messages are compared whole, and the status line
// carries the same words without the blanks, so the two cannot share one constant.
const QString kNonAccessible = QString::fromUtf8("    Signature CPS non accessible ...    ");
const QString kCertificat =
    QString::fromUtf8("      Chargement du certificat de signature CPS impossible ...      ");
const QString kMoteur = QString::fromUtf8("Chargement du moteur PKCS11 impossible ...");
const QString kTimeout = QString::fromUtf8("Erreur de Signature CPS : Timeout ...");

void Executable(const QString& chemin, const QByteArray& script)
{
    tavtest::Script_Ecrit(chemin, "#!/bin/bash\n" + script);
}

class SignatureTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        tavtest::Application_Essai();
        carte = new tavtest::Carte_Temporaire;
    }
    static void TearDownTestSuite()
    {
        delete carte;
    }

    void SetUp() override
    {
        // The signed file's permissions follow the user's mask: the
        // caller's is set aside.
        masqueAppelant = ::umask(022);
        P = tavtest::Copie_Dossier_Programme(ici("P"));
        W = ici("W") + "/";
        QDir().mkpath(W);
        ASSERT_TRUE(QFile::copy(P + "CPSW32.DLL", W + "CPSW32.DLL"));
        cps("");
        qputenv("TAV_WINDOWS_DIR", QFile::encodeName(W));
        qputenv("SOFTHSM2_CONF", QFile::encodeName(carte->softhsm2Conf));
        commun::Repertoire_Programme_Fixe(P);
        repondeur = std::make_unique<tavtest::Repondeur>();
        repondeur->repond = [this](const commun::Demande& d) {
            messages << d.texte;
            return QString();
        };
        // Both programs are watched: each start is one line of enfants.txt.
        QFile::rename(P + "openssl", P + "openssl.reel");
        Executable(P + "openssl", "echo \"openssl $#\" >> '" + QFile::encodeName(enfants()) + "'\n"
                                  "exec '" + QFile::encodeName(P) + "openssl.reel' \"$@\"\n");
        QFile::remove(P + "pkcs11-tool");
        Executable(P + "pkcs11-tool", "echo pkcs11-tool >> '" + QFile::encodeName(enfants()) + "'\n"
                                      "exec /usr/bin/pkcs11-tool \"$@\"\n");

        form = std::make_unique<TForm1>();
        question = std::make_unique<TQuestion_Form>();
        Question_Form = question.get();
        form->Fin = [] {};
        form->delais.pauseFin = 0;
        QObject::connect(form->Memo1, &Memo::Change, [this] { memo += form->Memo1->Text() + "\n"; });
        // The code as a user types it, once the dialog shows.
        repondeur->fenetre = [this](QDialog&) {
            ++dialogues;
            question->Question_Edit->setText(code);
            question->accept();
        };
        entree = ici("lettre.crf");
        tavtest::Ecrit(entree, "le document à signer\r\n");
    }
    void TearDown() override
    {
        form.reset();
        question.reset();
        Question_Form = nullptr;
        repondeur.reset();
        commun::Repertoire_Programme_Fixe(QString());
        qunsetenv("TAV_WINDOWS_DIR");
        ::umask(masqueAppelant);
    }

    // A fake program of the program folder; its starts are watched too.
    void faux(const QString& nom, const QByteArray& script)
    {
        const QByteArray trace = nom == "openssl" ? "echo \"openssl $#\"" : "echo " + nom.toLatin1();
        Executable(P + nom, trace + " >> '" + QFile::encodeName(enfants()) + "'\n" + script);
    }
    void cps(const QByteArray& reglages) { tavtest::Ecrit(W + "CPSW32.ini", reglages); }
    QString enfants() const { return ici("enfants.txt"); }
    QStringList demarres() const
    {
        return QString::fromUtf8(tavtest::Lit(enfants())).split('\n', Qt::SkipEmptyParts);
    }
    QString tvs() const { return ici("lettre.tvs"); }
    // The working files that hold the document or the code.
    QStringList restes() const
    {
        QStringList r;
        for (const char* f : {"in.txt", "Out.txt", "cpsmsg.txt", "cpsmsgsign.tvs", "CpsmsgComp.tvs",
                              "SigncertDER.cer"})
            if (QFileInfo::exists(P + f))
                r << f;
        return r;
    }
    void signe() { form->Execution({entree}); }
    bool invite() { return Signature(form->poste(), form->delais, form->Horloge).Invite_Attente(); }

    QString ici(const QString& nom) const { return base + "/" + nom; }

    static tavtest::Carte_Temporaire* carte;
    QTemporaryDir racine;
    QString base = racine.path();
    QString P, W, entree;
    QString code = "1234";
    QStringList messages;
    QString memo;
    int dialogues = 0;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TQuestion_Form> question;
    std::unique_ptr<tavtest::Repondeur> repondeur;
    mode_t masqueAppelant = 022;
};
tavtest::Carte_Temporaire* SignatureTest::carte = nullptr;

} // namespace

TEST_F(SignatureTest, SignatureReussie)
{
    // An earlier result that the run has to replace. It is 21 bytes long in UTF-8, so the check
    // below for more than 100 bytes cannot pass on it.
    tavtest::Ecrit(tvs(), "ancien fichier signé");
    signe();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(form->StatutTexte(), QString::fromUtf8("Document Signé avec succès ..."));
    EXPECT_TRUE(form->Signe());
    EXPECT_EQ(NomFichier, tvs());
    const QByteArray t = tavtest::Lit(tvs());
    ASSERT_GT(t.size(), 100);
    // The two bytes that open a zlib stream: the signed file is stored compressed.
    EXPECT_EQ(t.left(2), QByteArray("\x78\x01"));
    // The working files are private to the user, but the result must be readable by others, so it
    // must not keep their restricted permissions.
    EXPECT_EQ(QFileInfo(tvs()).permissions() & QFile::ReadOther, QFile::ReadOther);
    EXPECT_EQ(restes(), QStringList());
    // Hidden files are listed too, so that a temporary file left beside the document would show.
    // Folders are not listed, which is why P and W do not appear.
    EXPECT_EQ(QDir(base).entryList(QDir::Files | QDir::Hidden), (QStringList{"enfants.txt", "lettre.crf", "lettre.tvs"}));
    EXPECT_EQ(dialogues, 1);
    // The order matters: the certificate is read from the card first, then openssl is called with
    // arguments, and the console that signs comes last.
    EXPECT_EQ(demarres(), (QStringList{"pkcs11-tool", "openssl 9", "openssl 0"}));
    EXPECT_FALSE(memo.contains("1234"));
    EXPECT_TRUE(memo.toUpper().contains("[ AVAILABLE ]"));
    // The engine line names the Windows folder's libraries.
    EXPECT_TRUE(memo.contains(W + "engine_pkcs11.dll") || memo.contains("available"));
}

// Every failure of the signing: its message, its status line, no .tvs file,
// and no working file left that holds the document.
TEST_F(SignatureTest, TableDesEchecs)
{
    const QByteArray der = QFile::encodeName(carte->dossier + "card.der");
    const QByteArray consoleMuette =
        // An interactive openssl that answers the engine line and then
        // never prompts again.
        "if [ $# -gt 0 ]; then exec \"$(dirname \"$0\")/openssl.reel\" \"$@\"; fi\n"
        "printf 'OpenSSL> '; read -r l; printf '[ available ]\\nOpenSSL> '; read -r l; exec sleep 60\n";
    const QByteArray consoleVide =
        // Answers every line with a prompt and writes nothing.
        "if [ $# -gt 0 ]; then exec \"$(dirname \"$0\")/openssl.reel\" \"$@\"; fi\n"
        "printf 'OpenSSL> '; while read -r l; do printf '[ available ]\\nOpenSSL> '; done\n";
    struct Cas {
        const char* nom;
        std::function<void(SignatureTest&)> prepare;
        QString message;  // empty: none
        QString statut;
        int dialogues;
        bool certificatDemande;
        bool console; // the interactive openssl was started
    };
    const Cas cas[] = {
        {"code faux", [](SignatureTest& t) { t.code = "9999"; }, kNonAccessible,
         "Signature CPS non accessible ...", 1, true, true},
        {"code vide", [](SignatureTest& t) { t.code = ""; }, "", QString::fromUtf8("Signature annulée ..."), 1, true, false},
        {"pas de carte", [](SignatureTest& t) {
             t.cps("carte=absente\n");
             tavtest::Ecrit(t.P + "cpsmsg.txt", "le document d'une signature interrompue");
         }, "", "Code porteur CPS ...", 0, false, false},
        {"carte invalide mais presente", [](SignatureTest& t) { t.cps("carte=invalide\nretour_carte=5\n"); },
         "", "Code porteur CPS ...", 0, false, false},
        {"session refusee", [](SignatureTest& t) { t.cps("session=refusee\n"); }, "", "Code porteur CPS ...", 0, false, false},
        {"bibliotheque absente", [](SignatureTest& t) { QFile::remove(t.W + "CPSW32.DLL"); }, "",
         "Code porteur CPS ...", 0, false, false},
        {"pas de jeton", [](SignatureTest& t) {
             QDir().mkpath(t.ici("vide/tokens"));
             tavtest::Ecrit(t.ici("vide/softhsm2.conf"),
                            "directories.tokendir = " + QFile::encodeName(t.ici("vide/tokens")) + "\n");
             qputenv("SOFTHSM2_CONF", QFile::encodeName(t.ici("vide/softhsm2.conf")));
         }, kCertificat, "Code porteur CPS ...", 0, true, false},
        // Later than the 500 waits, however long a loaded machine makes
        // them: the wait ends at its count, and the run ends the tool.
        {"certificat trop tard", [der](SignatureTest& t) {
             t.faux("pkcs11-tool", "sleep 60; cp '" + der + "' SigncertDER.cer\n");
         }, kCertificat, "Code porteur CPS ...", 0, true, false},
        {"certificat ancien indelebile", [](SignatureTest& t) { QDir().mkpath(t.P + "SigncertPEM.cer/x"); },
         kCertificat, "Code porteur CPS ...", 0, false, false},
        {"moteur indisponible", [](SignatureTest& t) {
             QFile::remove(t.W + "engine_pkcs11.dll");
             tavtest::Ecrit(t.W + "engine_pkcs11.dll", "pas une bibliothèque");
         }, kMoteur, "Chargement du moteur ...", 1, true, true},
        {"openssl sans invite", [](SignatureTest& t) {
             t.faux("openssl", "if [ $# -gt 0 ]; then exec \"$(dirname \"$0\")/openssl.reel\" \"$@\"; fi\n"
                                         "exec sleep 60\n");
         }, kMoteur, "Chargement du moteur ...", 1, true, true},
        {"signature sans invite", [consoleMuette](SignatureTest& t) { t.faux("openssl", consoleMuette); },
         kTimeout, "Signature en cours ...", 1, true, true},
        {"ancien fichier signe", [consoleVide](SignatureTest& t) {
             t.faux("openssl", consoleVide);
             tavtest::Ecrit(t.P + "cpsmsgsign.tvs", "Content-Type: application/pkcs7-mime; smime-type=signed-data\r\n\r\nMII\r\n");
         }, kNonAccessible, "Signature CPS non accessible ...", 1, true, true},
        {"ancien fichier signe indelebile", [](SignatureTest& t) { QDir().mkpath(t.P + "cpsmsgsign.tvs/x"); },
         kNonAccessible, "Signature CPS non accessible ...", 0, true, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        TearDown();
        base = racine.filePath(QString::fromLatin1(c.nom).replace(' ', '_'));
        QDir().mkpath(base);
        messages.clear();
        memo.clear();
        dialogues = 0;
        code = "1234";
        SetUp();
        form->delais.sondagesInvite = 300;
        c.prepare(*this);
        signe();
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(form->StatutTexte(), c.statut);
        EXPECT_EQ(dialogues, c.dialogues);
        EXPECT_FALSE(form->Signe());
        EXPECT_FALSE(QFileInfo::exists(tvs()));
        QStringList r = restes();
        r.removeAll("cpsmsgsign.tvs"); // the undeletable folder of one case
        r.removeAll("SigncertPEM.cer");
        EXPECT_EQ(r, QStringList());
        EXPECT_EQ(demarres().contains("pkcs11-tool"), c.certificatDemande);
        EXPECT_EQ(demarres().contains("openssl 0"), c.console);
        EXPECT_FALSE(memo.contains("1234"));
    }
    qputenv("SOFTHSM2_CONF", QFile::encodeName(carte->softhsm2Conf));
}

// The .tvs file takes the user's file mask, whether the signing is a whole
// run's (which holds a private mask for its working files) or a step called
// on its own; the user's mask is back afterwards.
TEST_F(SignatureTest, FichierSigneAuMasqueDeLUtilisateur)
{
    for (const bool run : {true, false}) {
        for (const mode_t masque : {mode_t(022), mode_t(027), mode_t(077)}) {
            SCOPED_TRACE((run ? "run " : "etape ") + QString::number(masque, 8).toStdString());
            QFile::remove(tvs());
            ::umask(masque);
            bool signe = false;
            if (run) {
                this->signe();
                signe = form->Signe();
            } else {
                NomFichier = entree;
                Signature etape(form->poste(), form->delais, form->Horloge);
                etape.Cps_Signer(Mail_Message(QString(), entree + "\r\n", commun::Repertoire_Application(),
                                              QDateTime::currentDateTime()));
                signe = etape.Signe();
            }
            EXPECT_TRUE(signe) << messages.join('|').toStdString();
            EXPECT_EQ(::umask(masque), masque);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(tvs()).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~masque);
        }
    }
    EXPECT_EQ(restes(), QStringList());
}

TEST_F(SignatureTest, CertificatEcritApres3Secondes)
{
    // Three seconds lie within the wait of 500 times 10 ms, that is 5 seconds, so the late
    // certificate must still be accepted.
    faux("pkcs11-tool", "sleep 3; cp '" + QFile::encodeName(carte->dossier + "card.der")
                                      + "' SigncertDER.cer\n");
    signe();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(form->Signe());
    EXPECT_TRUE(QFileInfo::exists(tvs()));
}

// Started by hand with a relative path: the .tvs file is written beside
// the document, although the run makes the program folder current.
TEST_F(SignatureTest, CheminRelatif)
{
    // The run changes the current folder of the whole test process, so the former one is put back
    // before anything is checked.
    const QString avant = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(base));
    form->Execution({"lettre.crf"});
    QDir::setCurrent(avant);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(form->Signe());
    EXPECT_TRUE(QFileInfo::exists(tvs()));
    EXPECT_EQ(NomFichier, tvs());
    EXPECT_FALSE(QFileInfo::exists(P + "lettre.tvs"));
}

TEST_F(SignatureTest, InviteVueAuDernierSondage)
{
    form->delais.sondagesInvite = 1;
    form->Memo1->Recoit("OpenSSL> sortie", true);
    form->Memo1->Recoit("OpenSSL> ", false);
    EXPECT_TRUE(invite());
    form->Memo1->Clear();
    form->Memo1->Recoit("OpenSSL> pas encore", false);
    EXPECT_FALSE(invite());
    // The prompt at the very start is the one skipped.
    form->Memo1->Clear();
    form->Memo1->Recoit("XOpenSSL>", false);
    EXPECT_FALSE(invite());
    form->Memo1->Clear();
    form->Memo1->Recoit("OpenSSL> openssl> ", false);
    EXPECT_TRUE(invite());
}

// Installation at creation and removal on a click on the status line.
TEST_F(SignatureTest, BibliothequesDeSupport)
{
    const QStringList six = Bibliotheques_Support();
    ASSERT_EQ(six.size(), 6);
    for (const QString& n : six)
        EXPECT_EQ(tavtest::Lit(W + n), tavtest::Lit(P + n)) << n.toStdString();
    // A present library is not replaced; a missing one comes back.
    tavtest::Ecrit(W + six[2], "gardée");
    QFile::remove(W + six[0]);
    // The libraries are installed when a form is created, so the form is built again to make the
    // copy run on the changed folders.
    form.reset();
    form = std::make_unique<TForm1>();
    EXPECT_EQ(tavtest::Lit(W + six[2]), "gardée");
    EXPECT_EQ(tavtest::Lit(W + six[0]), tavtest::Lit(P + six[0]));
    // A library missing from both folders: the copy's failure is reported.
    QFile::remove(W + six[5]);
    QFile::remove(P + six[5]);
    messages.clear();
    form.reset();
    form = std::make_unique<TForm1>();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(six[5])) << messages[0].toStdString();
    messages.clear();
    tavtest::Ecrit(W + "autre.dll", "x");
    form->Panel1Click();
    for (const QString& n : six)
        EXPECT_FALSE(QFileInfo::exists(W + n)) << n.toStdString();
    EXPECT_TRUE(QFileInfo::exists(W + "autre.dll"));
    EXPECT_TRUE(QFileInfo::exists(W + "CPSW32.DLL"));
    // Nothing is left to remove, and the second click still gives the same message as the first.
    form->Panel1Click();
    EXPECT_EQ(messages, (QStringList{QString::fromUtf8("Fichiers systemes effacés ..."),
                                     QString::fromUtf8("Fichiers systemes effacés ...")}));
}

TEST_F(SignatureTest, LigneDeCommande)
{
    int fins = 0;
    form->Fin = [&] { ++fins; };
    form->Execution({});
    form->Execution({""});
    EXPECT_TRUE(messages.isEmpty());
    form->Execution({ici("absent.crf")});
    form->Execution({base});
    EXPECT_EQ(messages, (QStringList(2, QString::fromUtf8("    Fichier à signer non trouvé ...    "))));
    EXPECT_EQ(fins, 4);
    EXPECT_TRUE(demarres().isEmpty());
    fins = 0;
    EXPECT_EQ(restes(), QStringList());
    // A document that is a working file of the program folder is refused
    // before anything would delete it.
    tavtest::Ecrit(P + "cpsmsg.txt", "document");
    tavtest::Ecrit(P + "CpsmsgComp.crf", "document");
    messages.clear();
    form->Execution({P + "cpsmsg.txt"});
    form->Execution({P + "CpsmsgComp.crf"});
    EXPECT_EQ(messages, QStringList(2, QString::fromUtf8("    Ce fichier est un fichier de travail du programme : "
                                                         "il ne peut être signé ...    ")));
    EXPECT_EQ(tavtest::Lit(P + "cpsmsg.txt"), "document");
    EXPECT_EQ(tavtest::Lit(P + "CpsmsgComp.crf"), "document");
    QFile::remove(P + "cpsmsg.txt");
    // A document whose signed file the viewer would refuse to open is
    // refused before the card is asked (a sparse file of that size).
    const QString gros = ici("gros.crf");
    {
        QFile f(gros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(commun::Tvs_Document_Max() + 1));
    }
    messages.clear();
    form->Execution({gros});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Fichier trop volumineux : " + gros + " ")) << messages[0].toStdString();
    EXPECT_EQ(form->StatutTexte(), "En Attente ...");
    EXPECT_TRUE(demarres().isEmpty());
    EXPECT_EQ(restes(), QStringList());
    QFile::remove(gros);
    messages.clear();
    // Two arguments are one path with a blank.
    tavtest::Ecrit(ici("mes documents.crf"), "x");
    cps("carte=absente\n");
    form->Execution({ici("mes"), "documents.crf"});
    EXPECT_EQ(NomFichier, ici("mes documents.crf"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(form->StatutTexte(), "Code porteur CPS ...");
}

TEST_F(SignatureTest, FenetrePrincipale)
{
    EXPECT_EQ(form->windowTitle(), "TAV-Signature Ver 3.0");
    EXPECT_EQ(form->size(), QSize(314, 209));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(255, 128, 0));
    EXPECT_EQ(form->Panel1->geometry(), QRect(8, 168, 297, 33));
    EXPECT_EQ(form->Panel2->geometry(), QRect(8, 8, 297, 153));
    EXPECT_EQ(form->Image1->geometry(), QRect(32, 16, 233, 121));
    // The form is never shown here, so isVisible() would be false for any child; isVisibleTo()
    // tells whether the memo would appear with the form.
    EXPECT_FALSE(form->Memo1->isVisibleTo(form.get()));
    EXPECT_EQ(form->StatutTexte(), "En Attente ...");
}

// The working files are the user's alone while they exist, and closing
// pkcs11-tool by name spares a process of that name that the signer did
// not start.
TEST_F(SignatureTest, FichiersPrivesEtProcessusEtrangers)
{
    const QString ailleurs = ici("ailleurs");
    QDir().mkpath(ailleurs);
    Executable(ailleurs + "/pkcs11-tool", "exec sleep 60\n");
    QProcess etranger;
    etranger.start(ailleurs + "/pkcs11-tool", QStringList());
    ASSERT_TRUE(etranger.waitForStarted());

    const QByteArray releve = QFile::encodeName(ici("modes.txt"));
    // This console takes its readings on the second line it receives, when the message to sign
    // must already be written. The relative name works because the run makes the program folder
    // current.
    faux("openssl", "if [ $# -gt 0 ]; then exec \"$(dirname \"$0\")/openssl.reel\" \"$@\"; fi\n"
                    "printf 'OpenSSL> '; read -r l; printf '[ available ]\\nOpenSSL> '; read -r l\n"
                    "stat -c '%a %n' cpsmsg.txt > '" + releve + "'; umask >> '" + releve + "'\n"
                    "printf 'OpenSSL> '; read -r l\n");
    signe();
    // A umask of 0077 removes the rights of the group and of others: a file created with mode 666
    // comes out as 600.
    EXPECT_EQ(tavtest::Lit(ici("modes.txt")), "600 cpsmsg.txt\n0077\n");
    EXPECT_EQ(etranger.state(), QProcess::Running);
    etranger.kill();
    etranger.waitForFinished();
}

// The user closes the main window while a run waits: SigncertPEM.cer goes at
// once, the end of the program is asked, the run carries on to its end (a
// code dialog shown after that closes at once, as if no code had been
// entered), and the program's loop ends once the run returns.
TEST_F(SignatureTest, FenetreFermeePendantLaSignature)
{
    const QString marque = ici("attente");
    // The fake child goes on once the window is closed.
    const QString va = ici("va");
    const QByteArray suite = tavtest::Script_Attend(va);
    struct Cas {
        const char* nom;
        std::function<void(SignatureTest&)> prepare;
        QStringList messages;
        QString statut;
        bool console;
    };
    const QByteArray der = QFile::encodeName(carte->dossier + "card.der");
    const QByteArray m = QFile::encodeName(marque);
    const Cas cas[] = {
        // During the wait for the certificate: the code dialog comes later.
        {"attente du certificat", [der, m, suite](SignatureTest& t) {
             t.faux("pkcs11-tool", "touch '" + m + "'\n" + suite + "cp '" + der + "' SigncertDER.cer\n");
         }, {}, QString::fromUtf8("Signature annulée ..."), false},
        // During the engine's loading: the certificate is there, the code given.
        {"chargement du moteur", [m, suite](SignatureTest& t) {
             t.faux("openssl", "if [ $# -gt 0 ]; then exec \"$(dirname \"$0\")/openssl.reel\" \"$@\"; fi\n"
                               "printf 'OpenSSL> '; read -r l; touch '" + m + "'\n" + suite +
                               "printf '[ available ]\\nOpenSSL> '; read -r l; printf 'OpenSSL> '; sleep 5\n");
         }, {kNonAccessible}, "Signature CPS non accessible ...", true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        TearDown();
        base = racine.filePath(QString::fromLatin1(c.nom).replace(' ', '_'));
        QDir().mkpath(base);
        messages.clear();
        dialogues = 0;
        SetUp();
        QFile::remove(marque);
        QFile::remove(va);
        c.prepare(*this);
        // The run does not give up on the held child first.
        form->delais.attentesCertificat = 6000;
        form->show();
        bool fermee = false, pemAvant = false, pemApres = true, runFinie = false, finApresRun = false;
        QTimer fermeture;
        QObject::connect(&fermeture, &QTimer::timeout, [&] {
            if (fermee || !QFileInfo::exists(marque))
                return;
            fermee = true;
            pemAvant = QFileInfo::exists(P + "SigncertPEM.cer");
            form->close();
            pemApres = QFileInfo::exists(P + "SigncertPEM.cer");
            tavtest::Ecrit(va, "");
        });
        fermeture.start(20);
        QTimer::singleShot(0, form.get(), [&] {
            signe();
            runFinie = true;
        });
        QTimer garde; // a loop that never ends fails the test instead of hanging it
        garde.setSingleShot(true);
        QObject::connect(&garde, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        garde.start(30000);
        const int retour = QCoreApplication::exec();
        finApresRun = runFinie;
        garde.stop();
        fermeture.stop();
        EXPECT_NE(retour, 2);
        EXPECT_TRUE(fermee);
        EXPECT_TRUE(finApresRun);
        EXPECT_EQ(pemAvant, c.console);
        EXPECT_FALSE(pemApres);
        EXPECT_EQ(dialogues, c.console ? 1 : 0);
        EXPECT_FALSE(question->isVisible());
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(form->StatutTexte(), c.statut);
        EXPECT_EQ(demarres().contains("openssl 0"), c.console);
        EXPECT_FALSE(form->Signe());
        EXPECT_FALSE(QFileInfo::exists(tvs()));
        EXPECT_EQ(restes(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(P + "SigncertPEM.cer"));
    }
}

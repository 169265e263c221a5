/*
 * Drives the CPS card code in two ways: the text helpers are called directly, and full sessions
 * run against a CPSW32.DLL copied into a temporary Windows folder. Each test writes CPSW32.ini
 * first, then calls the session functions, and reads the outcome from the return codes, the global
 * flags, the last text block, the captured messages and the library's own journal. The session
 * state is global to the process, so the fixture resets it before a test and closes what is left
 * open after it. Loading is checked against the process's memory map, independently of the session
 * flag.
 */
#include "CPS.h"
#include "Dialogues.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace commun;

namespace {

// A Windows folder holding a card library, its settings and its journal.
class CpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dossier.isValid());
        windows = dossier.filePath("windows");
        programme = dossier.filePath("programme");
        QDir().mkpath(windows);
        QDir().mkpath(programme);
        qputenv("TAV_WINDOWS_DIR", QFile::encodeName(windows));
        Repertoire_Programme_Fixe(programme);
        installe(tavtest::Dossier_Tav() + "/CPSW32.DLL");
        reglages("");
        // The flag is a global and outlives a fixture, so a test must not inherit it from the one
        // before.
        Cps_SessionOuverte = false;
    }
    void TearDown() override
    {
        // Tests may end, or stop at a failed ASSERT, with a session open; closing it here keeps
        // the library from staying loaded into the next test.
        if (Cps_SessionOuverte)
            Cps_Session_Ferme();
        Repertoire_Programme_Fixe(QString());
    }
    void installe(const QString& bibliotheque)
    {
        // QFile::copy refuses to overwrite, so the previous library has to go first. An empty
        // argument stops after this removal and leaves the folder without a library.
        QFile::remove(bibliothequeChemin());
        if (!bibliotheque.isEmpty()) {
            ASSERT_TRUE(QFile::copy(bibliotheque, bibliothequeChemin()));
        }
    }
    QString bibliothequeChemin() const { return windows + "/CPSW32.DLL"; }
    void reglages(const QByteArray& lignes)
    {
        // The journal path goes in ahead of the given lines on every call, so appels() keeps
        // working after a test changes its settings.
        tavtest::Ecrit(windows + "/CPSW32.ini", "journal=" + QFile::encodeName(journal()) + "\n" + lignes);
    }
    QString journal() const { return dossier.filePath("journal.txt"); }
    QStringList appels() const
    {
        return QString::fromUtf8(tavtest::Lit(journal())).split('\n', Qt::SkipEmptyParts);
    }
    static bool chargee()
    {
        // Linux lists each mapped file by path here, so this tells whether the library is really
        // in memory, whatever Cps_SessionOuverte says.
        return tavtest::Lit("/proc/self/maps").contains("CPSW32.DLL");
    }

    // Removed with the fixture, thus after TearDown has closed the session that uses its files.
    QTemporaryDir dossier;
    QString windows, programme;
    QStringList messages() const { return repondeur.textes(); }
    tavtest::Repondeur repondeur;
};

} // namespace

TEST(CpsEtat, BinaireEtLignesDeLaCarte)
{
    // The second argument is the highest bit index, not the width: 15 gives 16 digits, 3 gives
    // four, and -1 gives none.
    EXPECT_EQ(Entier_Binaire(5, 15), "0000000000000101");
    EXPECT_EQ(Entier_Binaire(-1, 3), "1111");
    EXPECT_EQ(Entier_Binaire(-1, -1), "");
    EXPECT_EQ(Entier_Binaire(0, 0), "0");

    struct Cas {
        quint32 etat;
        bool presente, tension, code, invalide;
        const char* lignes;
    };
    // Bits 0 to 3 mean present, powered, code active and invalid. 11 is binary 1011, so all but
    // the code; 4 sets the code alone; 0xFFFFFFF0 has the four low bits clear and shows that the
    // higher ones are ignored.
    const Cas cas[] = {
        {11, true, true, false, true,
         "Carte Presente\r\nCarte Sous Tension\r\nCarte Code porteur Inactif\r\nCarte Invalide\r\n"},
        {0xFFFFFFF0u, false, false, false, false,
         "Carte Absente\r\nCarte Hors Tension\r\nCarte Code porteur Inactif\r\nCarte Valide\r\n"},
        {4, false, false, true, false,
         "Carte Absente\r\nCarte Hors Tension\r\nCarte Code porteur Actif\r\nCarte Valide\r\n"},
    };
    for (const Cas& c : cas) {
        // This call also sets the four flags checked below, so it must come before them.
        EXPECT_EQ(Cps_Etat_Texte(c.etat), QString::fromLatin1(c.lignes)) << c.etat;
        EXPECT_EQ(Cps_CartePresente, c.presente);
        EXPECT_EQ(Cps_CarteSousTension, c.tension);
        EXPECT_EQ(Cps_CodePorteurActif, c.code);
        EXPECT_EQ(Cps_CarteInvalide, c.invalide);
    }
}

TEST(CpsEtat, BlocDuJournal)
{
    // Versions print as the number divided by 256 with two decimals: 768 gives 3.00 and 784 gives
    // 3.0625, shown as 3.06. The session keeps its sign, while NumLAD keeps the low byte, 1 out of
    // 0x12345601.
    TCpsStatus st{};
    st.NumVersionAPIs = 768;
    st.NumVersionAPI = 784;
    st.NumAPI = 2;
    st.StatusCarte = 7;
    const QString bloc = Cps_Journal_Bloc("Test presente carte :", 0, st, -3, 0x12345601u,
                                          Cps_Etat_Texte(3));
    EXPECT_EQ(bloc, QString::fromLatin1(
                        "Test presente carte :\r\n\r\nRetour = 0\r\n\r\n"
                        "NumVersionAPIs = 3.00\r\nNumVersionAPI = 3.06\r\nVersion.NumAPI = 2\r\n"
                        "StatusAPI = 0\r\nStatusGestionnaire = 0\r\nStatusInterne = 0\r\n"
                        "StatusLecteur = 0\r\nStatusCarte = 7\r\n\r\nSession = -3\r\nNumLAD = 1\r\n"
                        "\r\nCarte Presente\r\nCarte Sous Tension\r\nCarte Code porteur Inactif\r\n"
                        "Carte Valide\r\n"));
    // With an empty card text the block stops right after NumLAD, without the blank line that
    // otherwise introduces the card state.
    st = TCpsStatus{};
    EXPECT_TRUE(Cps_Journal_Bloc("Fermeture Session :", 5, st, 1, 1, QString())
                    .endsWith("NumVersionAPIs = 0.00\r\nNumVersionAPI = 0.00\r\nVersion.NumAPI = 0\r\n"
                              "StatusAPI = 0\r\nStatusGestionnaire = 0\r\nStatusInterne = 0\r\n"
                              "StatusLecteur = 0\r\nStatusCarte = 0\r\n\r\nSession = 1\r\nNumLAD = 1\r\n"));
}

TEST_F(CpsTest, CheminDeLaBibliotheque)
{
    EXPECT_EQ(Cps_Dll_Chemin(), QDir(windows).absolutePath() + "/CPSW32.DLL");
}

// The stand-in checks every argument it gets; its journal shows them.
TEST_F(CpsTest, OuvertureTestFermetureAvecLesArgumentsAttendus)
{
    reglages("lad=0x12345601\n");
    ASSERT_EQ(Cps_Session_Ouvre(), 0);
    EXPECT_TRUE(Cps_SessionOuverte);
    EXPECT_TRUE(chargee());
    EXPECT_EQ(Cps_NumLAD & 0xFF, 1u);
    EXPECT_EQ(Cps_Carte_Teste(), 0);
    EXPECT_TRUE(Cps_Dernier_Bloc().startsWith("Test presente carte :\r\n\r\nRetour = 0\r\n\r\n"
                                              "NumVersionAPIs = 3.00\r\nNumVersionAPI = 3.06\r\n"));
    // The 4660 shown here is the session the opening obtained; the journal below shows the same
    // number handed to each later call.
    EXPECT_TRUE(Cps_Dernier_Bloc().contains("Session = 4660\r\nNumLAD = 1\r\n\r\nCarte Presente\r\n"));
    EXPECT_TRUE(Cps_CartePresente);
    EXPECT_TRUE(Cps_CarteSousTension);
    EXPECT_FALSE(Cps_CarteInvalide);
    EXPECT_EQ(Cps_Carte_Introduit(), 0);
    EXPECT_EQ(Cps_Carte_Retire(), 0);
    EXPECT_EQ(Cps_Session_Ferme(), 0);
    EXPECT_FALSE(Cps_SessionOuverte);
    EXPECT_FALSE(chargee());
    // Comparing the whole list also fixes the order and rules out extra calls.
    EXPECT_EQ(appels(), (QStringList{
                            "CPS_OuvertureSession nom1=CPS nom2=TAV",
                            "CPS_TestPresenceCarte session=4660 type=48 etat_in=0 lg=249",
                            "CPS_IntroductionCarte session=4660 cinq=5 etat_in=0 lg=499",
                            "CPS_RetraitCarte session=4660 cinq=5 etat_in=0",
                            "CPS_FermetureSession session=4660",
                        }));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(Cps_Dernier_Bloc().startsWith("Fermeture Session :\r\n"));
}

TEST_F(CpsTest, CarteAbsenteOuInvalide)
{
    struct Cas {
        const char* reglage;
        bool presente, invalide;
    };
    // An absent card still returns 0 from the test; absence shows in the flags alone. 0x30 has its
    // four low bits clear, so it too reads as absent and valid.
    for (const Cas& c : {Cas{"carte=absente\n", false, false}, Cas{"carte=invalide\n", true, true},
                         Cas{"etat=0x30\n", false, false}}) {
        reglages(c.reglage);
        ASSERT_EQ(Cps_Session_Ouvre(), 0);
        EXPECT_EQ(Cps_Carte_Teste(), 0);
        EXPECT_EQ(Cps_CartePresente, c.presente) << c.reglage;
        EXPECT_EQ(Cps_CarteInvalide, c.invalide) << c.reglage;
        EXPECT_EQ(Cps_Session_Ferme(), 0);
    }
}

TEST_F(CpsTest, SessionRefuseeResteOuverteJusquALaFermeture)
{
    reglages("session=refusee\n");
    EXPECT_NE(Cps_Session_Ouvre(), 0);
    // A refused opening still counts as open and keeps the library loaded, so the caller has to
    // close after a failure too. That closing passes session 0.
    EXPECT_TRUE(Cps_SessionOuverte);
    EXPECT_TRUE(chargee());
    Cps_Session_Ferme();
    EXPECT_FALSE(Cps_SessionOuverte);
    EXPECT_FALSE(chargee());
    EXPECT_TRUE(appels().contains("CPS_FermetureSession session=0"));
}

TEST_F(CpsTest, AppelsHorsDeTourRefuses)
{
    // 3 sets the present flag, giving the refused test below something it could wrongly clear.
    Cps_Etat_Texte(3);
    EXPECT_NE(Cps_Carte_Teste(), 0);
    EXPECT_TRUE(Cps_CartePresente); // flags unchanged
    Cps_Session_Ferme();
    ASSERT_EQ(Cps_Session_Ouvre(), 0);
    Cps_Session_Ouvre();
    EXPECT_EQ(messages(), (QStringList{"Pas de Session ouverte", "Ne peut fermer ... Pas de Session ouverte",
                                     "Session deja ouverte"}));
    EXPECT_EQ(appels().size(), 1); // only the first opening reached the library
}

// A library that is missing, not a library, or lacks its opening: the
// opening raises, nothing stays loaded, the closing that follows is safe.
TEST_F(CpsTest, BibliothequeInutilisable)
{
    // The path depends on TAV_BUILD_DIR; the check below stops the test if the file is not there,
    // as the third case would otherwise fail for another reason.
    const QString vide = qEnvironmentVariable("TAV_BUILD_DIR") + "/platform/CPSW32/CPSW32-vide.DLL";
    ASSERT_TRUE(QFile::exists(vide));
    struct Cas {
        const char* nom;
        std::function<void()> prepare;
    };
    const Cas cas[] = {
        {"absente", [&] { installe(QString()); }},
        {"pas une bibliotheque", [&] { tavtest::Ecrit(bibliothequeChemin(), "MZ pas un ELF"); }},
        {"sans points d'entree", [&] { installe(vide); }},
    };
    for (const Cas& c : cas) {
        c.prepare();
        EXPECT_THROW(Cps_Session_Ouvre(), Erreur) << c.nom;
        // The flag stays set even when the opening throws, hence the closing below before the next
        // case.
        EXPECT_TRUE(Cps_SessionOuverte);
        EXPECT_FALSE(tavtest::Lit("/proc/self/maps").contains("CPSW32")) << c.nom;
        Cps_Session_Ferme();
        EXPECT_FALSE(Cps_SessionOuverte);
        // The certificate read opens its own session; with the same unusable library it returns an
        // error instead of letting the exception out.
        EXPECT_NE(Cps_Certificat_Lit(), 0);
    }
    // One message for each of the three cases.
    EXPECT_EQ(messages().count("Acces au lecteur de carte CPS impossible ..."), 3);
}

TEST_F(CpsTest, LesHuitPointsNonAppelesSontFacultatifs)
{
    installe(qEnvironmentVariable("TAV_BUILD_DIR") + "/platform/CPSW32/CPSW32-six.DLL");
    ASSERT_EQ(Cps_Session_Ouvre(), 0);
    EXPECT_EQ(Cps_Carte_Teste(), 0);
    EXPECT_TRUE(Cps_CartePresente);
    EXPECT_EQ(Cps_Session_Ferme(), 0);
}

TEST_F(CpsTest, LectureDuCertificat)
{
    // 7 and 256 share no factor, so 1500 bytes run through every byte value, zero and line ends
    // included; a copy cut at a zero or converted as text would differ.
    QByteArray der(1500, '\0');
    for (int i = 0; i < der.size(); ++i)
        der[i] = char(i * 7);
    const QString source = dossier.filePath("card.der");
    tavtest::Ecrit(source, der);
    const QString sortie = programme + "/SigncertDER.cer";

    reglages("certificat=" + QFile::encodeName(source) + "\n");
    // No session is opened beforehand: the read opens one, writes the file into the program folder
    // and closes it again.
    EXPECT_EQ(Cps_Certificat_Lit(), 0);
    EXPECT_EQ(tavtest::Lit(sortie), der);
    EXPECT_FALSE(Cps_SessionOuverte);
    EXPECT_TRUE(appels().contains("CPS_LectureX509 session=4660 type=83 lg=2048 etat_in=0"));

    // A length beyond the buffer is never believed.
    reglages("certificat=" + QFile::encodeName(source) + "\nlongueur_certificat=4000\n");
    // The library announces 4000 bytes for a 2048-byte buffer; the read still succeeds, with the
    // output capped at 2048.
    EXPECT_EQ(Cps_Certificat_Lit(), 0);
    EXPECT_EQ(tavtest::Lit(sortie).size(), 2048);

    // No card: the removal and the closing follow, with the message.
    QFile::remove(sortie);
    reglages("retour_carte=3\n");
    EXPECT_NE(Cps_Certificat_Lit(), 0);
    EXPECT_FALSE(Cps_SessionOuverte);
    EXPECT_FALSE(QFile::exists(sortie));
    // The list holds this text alone, so the two successful reads above showed no message.
    EXPECT_EQ(messages(), QStringList{"      Aucune carte n'a été trouvée      "});

    // A file that cannot be written raises once the session is closed.
    reglages("certificat=" + QFile::encodeName(source) + "\n");
    // A folder standing at the output path makes opening it as a file fail, whatever the user's
    // rights.
    QDir().mkpath(sortie);
    EXPECT_THROW(Cps_Certificat_Lit(), Erreur);
    EXPECT_FALSE(Cps_SessionOuverte);
    EXPECT_FALSE(chargee());
}

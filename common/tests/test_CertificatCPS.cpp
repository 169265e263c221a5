// The card certificate fetch as the editor's lookup calls it: a working
// folder and a PEM name of the caller's, its own wait, the real pkcs11-tool
// over the test card, and a pkcs11-tool that never answers.
#include "CertificatCPS.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>

using namespace commun;

namespace {

class CertificatCPS : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tavtest::Application_Essai();
        carte = std::make_unique<tavtest::Carte_Temporaire>();
    }
    static void TearDownTestSuite() { carte.reset(); }
    void SetUp() override
    {
        P = tavtest::Copie_Dossier_Programme(dossier.filePath(QStringLiteral("P")));
        Repertoire_Programme_Fixe(P);
        qputenv("SOFTHSM2_CONF", QFile::encodeName(carte->softhsm2Conf));
        // The caller's working folder, with a blank: not the program folder.
        travail = dossier.filePath(QStringLiteral("mon travail")) + QLatin1Char('/');
        QDir().mkpath(travail);
        demande.dossier = travail;
        demande.pem = QStringLiteral("Certif-X.cer");
        demande.windows = P; // the card's module stands in the program folder
        demande.attend = [this](int ms) {
            ++attentes;
            QThread::msleep(ms);  // the pause between two tries, as the program makes it
        };
    }
    void TearDown() override { Repertoire_Programme_Fixe(QString()); }

    void faux(const QByteArray& script)
    {
        tavtest::Script_Ecrit(P + QStringLiteral("pkcs11-tool"), "#!/bin/bash\n" + script);
    }

    static inline std::unique_ptr<tavtest::Carte_Temporaire> carte;
    QTemporaryDir dossier;
    QString P;
    QString travail;
    Demande_Certificat demande;
    int attentes = 0;
};

// Waits, boundedly, until the file holds the text: what a fake child writes
// before it is ended.
void Attend_Texte(const QString& chemin, const QByteArray& texte)
{
    QElapsedTimer t;
    t.start();
    while (!tavtest::Lit(chemin).contains(texte) && t.elapsed() < 30000)
        QThread::msleep(10);
}

QByteArray Pem(const QByteArray& texte)
{
    const qsizetype debut = texte.indexOf("-----BEGIN CERTIFICATE-----");
    const qsizetype fin = texte.indexOf("-----END CERTIFICATE-----");
    return debut < 0 || fin < 0 ? QByteArray() : texte.mid(debut, fin - debut).trimmed();
}

} // namespace

TEST_F(CertificatCPS, LaCarteDonneSonCertificatDansLeDossierDeLAppelant)
{
    // An earlier lookup's certificate is never taken for this card's.
    tavtest::Ecrit(travail + QStringLiteral("Certif-X.cer"), "ancien");
    tavtest::Ecrit(travail + QStringLiteral("SigncertDER.cer"), "ancien");
    demande.attentes = 3000;
    ASSERT_TRUE(CPS_Certificat_Charge(demande));
    EXPECT_EQ(Pem(tavtest::Lit(travail + QStringLiteral("Certif-X.cer"))), Pem(tavtest::Lit(carte->certificat)));
    EXPECT_FALSE(QFile::exists(travail + QStringLiteral("SigncertDER.cer")));
    EXPECT_FALSE(QFile::exists(P + QStringLiteral("SigncertDER.cer")));
    EXPECT_FALSE(QFile::exists(P + QStringLiteral("Certif-X.cer")));
    EXPECT_GE(attentes, 1); // the caller's wait, not one of its own
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(travail).canonicalPath());
}

TEST_F(CertificatCPS, LesArgumentsEtLeDossierDePkcs11Tool)
{
    const QString trace = dossier.filePath(QStringLiteral("trace.txt"));
    faux("pwd > '" + QFile::encodeName(trace) + "'; printf '%s\\n' \"$@\" >> '" + QFile::encodeName(trace)
         + "'\n");
    demande.attentes = 50;
    demande.attend = [&](int) {
        if (++attentes == 1)
            Attend_Texte(trace, "cps_pkcs11_w32.dll\n");
    };
    EXPECT_FALSE(CPS_Certificat_Charge(demande));
    EXPECT_EQ(attentes, 50);
    EXPECT_EQ(QString::fromUtf8(tavtest::Lit(trace)),
              QDir(travail).absolutePath() + QStringLiteral("\n-r\n--type\ncert\n--id\n01000000\n--output-file\n"
                                                            "SigncertDER.cer\n--module\n")
                  + P + QStringLiteral("cps_pkcs11_w32.dll\n"));
}

TEST_F(CertificatCPS, UnPkcs11ToolMuetEstArreteEtRienNeReste)
{
    const QString pid = dossier.filePath(QStringLiteral("pid"));
    faux("echo $$ > '" + QFile::encodeName(pid) + "'; exec sleep 60\n");
    demande.attentes = 30;
    demande.attend = [&](int) {
        if (++attentes == 1)
            Attend_Texte(pid, "\n");
    };
    EXPECT_FALSE(CPS_Certificat_Charge(demande));
    EXPECT_EQ(attentes, 30);
    const QByteArray n = tavtest::Lit(pid).trimmed();
    ASSERT_FALSE(n.isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(n) + QStringLiteral("/cmdline")))
        << "pkcs11-tool left running";
    EXPECT_TRUE(QDir(travail).entryList(QDir::Files).isEmpty());
}

TEST_F(CertificatCPS, UnDossierDeTravailAbsentEstLErreurDeLaPlateforme)
{
    demande.dossier = dossier.filePath(QStringLiteral("absent/"));
    EXPECT_THROW(CPS_Certificat_Charge(demande), Erreur);
}

// With finPropre, what pkcs11-tool wrote counts only once it has ended by
// itself with 0; a tool that writes and then hangs is stopped.
TEST_F(CertificatCPS, UnCertificatNeCompteQuApresUneFinPropre)
{
    const QByteArray der = QFile::encodeName(carte->dossier + QStringLiteral("card.der"));
    const QByteArray ecrit = "cp '" + der + "' SigncertDER.cer; ";
    struct Cas {
        const char* nom;
        QByteArray script;
        bool propre, attendu;
    };
    const QList<Cas> cas = {
        {"écrit et sort 0", ecrit + "exit 0\n", true, true},
        {"écrit et sort 1", ecrit + "exit 1\n", true, false},
        {"écrit puis se tait", ecrit + "exec sleep 60\n", true, false},
        {"écrit puis se tait, sans finPropre", ecrit + "exec sleep 60\n", false, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        faux(c.script);
        demande.finPropre = c.propre;
        demande.attentes = 100;
        demande.pauseConversion = 0;
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(CPS_Certificat_Charge(demande), c.attendu);
        EXPECT_LT(t.elapsed(), 20000);
        EXPECT_TRUE(Processus_Enfants().isEmpty() || std::none_of(Processus_Enfants().begin(), Processus_Enfants().end(),
            [](const QPointer<QProcess>& p) { return p && p->state() != QProcess::NotRunning; }));
        EXPECT_FALSE(QFile::exists(travail + QStringLiteral("SigncertDER.cer")));
        Fichier_Efface(travail + QStringLiteral("Certif-X.cer"));
    }
}

// The verification of the window against the real openssl, one row per
// kind of signed file: verdict text, frame colour, names and document.
#include "Certificats.h"
#include "FabriqueTvs.h"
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
#include <QTest>

using namespace visualiseur;
using namespace tavtest;

namespace {

class EnvQt : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char nom[] = "test_TAVVisualiseur1";
        static char* argv[] = {nom, nullptr};
        m_app = new commun::Application(argc, argv);
    }
    commun::Application* m_app = nullptr;
};
[[maybe_unused]] auto* const kEnvQt = ::testing::AddGlobalTestEnvironment(new EnvQt);

QByteArray document()
{
    QByteArray d = "Premiere ligne du document signe, assez longue pour une ligne.\r\n";
    for (int i = 0; i < 200; ++i)
        d += "Ligne " + QByteArray::number(i) + " du compte rendu.\r\n";
    return d;
}

enum class Autorites { Normales, Vides, Absentes, VidesCertFile };
enum class Doc { Original, Altere, Aucun };

struct Fabrique {
    QTemporaryDir dir;
    Carte carte;
    QString tvs(const QString& nom) const { return dir.path() + '/' + nom + QStringLiteral(".tvs"); }
};

Fabrique* g = nullptr;

struct Vue {
    QString verdict;
    QColor cadre;
    QString nom, prenom;
    QByteArray document;
    bool documentPresent = false;
    bool boutons = false;
    QStringList messages;
};

// Runs the window on a file in a program folder of its own.
Vue verifie(const QString& tvs, Autorites autorites, const QString& racine)
{
    const QString prog = Copie_Dossier_Programme(racine + QStringLiteral("/prog"));
    QDir crlca(prog + QStringLiteral("@CRLCA"));
    for (const QString& f : crlca.entryList(QDir::Files | QDir::System))
        crlca.remove(f);
    if (autorites == Autorites::Normales)
        Autorite_Installe(prog, g->carte.autorite);
    if (autorites == Autorites::Absentes)
        crlca.removeRecursively();
    if (autorites == Autorites::VidesCertFile)
        qputenv("SSL_CERT_FILE", g->carte.autorite.toUtf8());
    commun::Repertoire_Programme_Fixe(prog);
    Vue v;
    commun::Repondeur_Fixe([&v](const commun::Demande& d) {
        v.messages << d.texte;
        return QString();
    });
    {
        TForm1 f(tvs);
        f.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.Active(); }, 60000));
        v.verdict = f.Panel4->text();
        v.cadre = f.Panel2->palette().color(QPalette::Window);
        v.nom = f.Edit1->text();
        v.prenom = f.Edit2->text();
        v.boutons = f.Button2->isEnabled() && f.Button3->isEnabled();
        const QString chemin = f.Pieces() + f.NomFichier;
        v.documentPresent = v.boutons && QFileInfo(chemin).isFile();
        if (v.documentPresent)
            v.document = Lit(chemin);
        // Nothing of the verification is left behind.
        const QStringList temp = QDir(prog + QStringLiteral("@Temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& e : temp)
            EXPECT_FALSE(e.endsWith(QLatin1String(".travail"))) << e.toStdString();
    }
    qunsetenv("SSL_CERT_FILE");
    commun::Repondeur_Fixe(nullptr);
    commun::Repertoire_Programme_Fixe(QString());
    return v;
}

} // namespace

class Verdicts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g = new Fabrique;
        qputenv("XDG_DATA_HOME", (g->dir.path() + QStringLiteral("/xdg-data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (g->dir.path() + QStringLiteral("/xdg-config")).toUtf8());
        const QString d = g->dir.path();
        g->carte = Fabrique_Carte(d + QStringLiteral("/carte"));
        const Cle ca{g->carte.autorite, g->carte.autoriteCle};
        const QByteArray message = Message_Signataire({{"compte-rendu.txt", document()}});
        const QByteArray valide = Signe(d + QStringLiteral("/s1"), message, g->carte.certificat, g->carte.cle);
        Tvs_Ecrit(g->tvs(QStringLiteral("valide")), valide);
        // One byte of the document's text, inside what is signed.
        Tvs_Ecrit(g->tvs(QStringLiteral("altere")), Contenu_Altere(valide, document().left(57).toBase64().left(40)));

        const Cle autre = Autorite_Fabrique(d + QStringLiteral("/autre"), QStringLiteral("Autre autorite"));
        const Cle etranger = Certificat_Fabrique(d + QStringLiteral("/autre"), QStringLiteral("etranger"), autre,
                                                 QStringLiteral("/C=FR/SN=ETRANGER/GN=EVE"));
        Tvs_Ecrit(g->tvs(QStringLiteral("etranger")),
                  Signe(d + QStringLiteral("/s2"), message, etranger.certificat, etranger.cle));
        const Cle expire = Certificat_Fabrique(d + QStringLiteral("/ca"), QStringLiteral("expire"), ca,
                                               QStringLiteral("/C=FR/SN=ANCIEN/GN=PAUL"),
                                               QStringLiteral("digitalSignature"),
                                               {QStringLiteral("20200101000000Z"), QStringLiteral("20210101000000Z")});
        Tvs_Ecrit(g->tvs(QStringLiteral("expire")), Signe(d + QStringLiteral("/s3"), message, expire.certificat, expire.cle));
        const Cle chiffre = Certificat_Fabrique(d + QStringLiteral("/ca"), QStringLiteral("chiffre"), ca,
                                                QStringLiteral("/C=FR/SN=CHIFFRE/GN=LEA"),
                                                QStringLiteral("keyEncipherment"));
        Tvs_Ecrit(g->tvs(QStringLiteral("sansds")), Signe(d + QStringLiteral("/s4"), message, chiffre.certificat, chiffre.cle));
        // Another certificate with digital signature, put last after signing.
        const Cle tiers = Certificat_Fabrique(d + QStringLiteral("/ca"), QStringLiteral("tiers"), ca,
                                              QStringLiteral("/C=FR/SN=MARTIN/GN=PAUL"));
        const QByteArray avecTiers =
            Signe(d + QStringLiteral("/s5"), message, g->carte.certificat, g->carte.cle, tiers.certificat);
        const QByteArray inverse = Certificats_Inverses(avecTiers);
        Ecrit(d + QStringLiteral("/inverse.txt"), inverse);
        const QByteArray ordre = Openssl({QStringLiteral("pkcs7"), QStringLiteral("-print_certs"), QStringLiteral("-noout"),
                                          QStringLiteral("-in"),
                                          QString::fromUtf8(Openssl({QStringLiteral("smime"), QStringLiteral("-pk7out"),
                                                                     QStringLiteral("-in"), d + QStringLiteral("/inverse.txt"),
                                                                     QStringLiteral("-out"), d + QStringLiteral("/inverse.p7")}))
                                              .isEmpty()
                                              ? d + QStringLiteral("/inverse.p7")
                                              : QString()});
        EXPECT_GT(ordre.lastIndexOf("SN = MARTIN"), ordre.indexOf("SN = DUPONT")) << ordre.toStdString();
        Tvs_Ecrit(g->tvs(QStringLiteral("inverse")), inverse);
        Ecrit(g->tvs(QStringLiteral("paszlib")), "Ceci n'est pas un flux zlib.\r\n");
        Tvs_Ecrit(g->tvs(QStringLiteral("passigne")), "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nbonjour\r\n");
    }
    static void TearDownTestSuite()
    {
        delete g;
        g = nullptr;
    }
};

TEST_F(Verdicts, Table)
{
    const QString valide = QString::fromUtf8(kValide);
    const QString invalide = QString::fromUtf8(kInvalide);
    const QString nom = QStringLiteral("DUPONT");
    // The card's GN is UTF-8 "Hélène": the table decodes \xA9 and \xA8 only.
    const QString prenom = QString::fromUtf8("H\\xC3©l\\xC3¨ne");
    struct Cas {
        const char* fichier;
        Autorites autorites;
        bool valide;
        QString nom, prenom;
        Doc doc;
        QString message;
    };
    const Cas cas[] = {
        {"valide", Autorites::Normales, true, nom, prenom, Doc::Original, {}},
        {"altere", Autorites::Normales, false, {}, {}, Doc::Altere, {}},
        {"etranger", Autorites::Normales, false, {}, {}, Doc::Original, {}},
        {"expire", Autorites::Normales, false, {}, {}, Doc::Original, {}},
        {"sansds", Autorites::Normales, false, {}, {}, Doc::Original, {}},
        {"valide", Autorites::Vides, false, {}, {}, Doc::Original, {}},
        {"valide", Autorites::Absentes, false, {}, {}, Doc::Original, {}},
        {"valide", Autorites::VidesCertFile, false, {}, {}, Doc::Original, {}},
        {"paszlib", Autorites::Normales, false, {}, {}, Doc::Aucun, QStringLiteral("data error")},
        {"passigne", Autorites::Normales, false, {}, {}, Doc::Aucun, {}},
        {"inverse", Autorites::Normales, true, nom, prenom, Doc::Original, {}},
    };
    int i = 0;
    for (const Cas& c : cas) {
        const QString quoi = QStringLiteral("%1 (%2)").arg(QLatin1String(c.fichier)).arg(int(c.autorites));
        SCOPED_TRACE(quoi.toStdString());
        const Vue v = verifie(g->tvs(QLatin1String(c.fichier)), c.autorites,
                              g->dir.path() + QStringLiteral("/cas") + QString::number(i++));
        EXPECT_EQ(v.verdict, c.valide ? valide : invalide);
        EXPECT_EQ(v.cadre, c.valide ? QColor(0, 255, 0) : QColor(255, 0, 0));
        EXPECT_EQ(v.nom, c.nom);
        EXPECT_EQ(v.prenom, c.prenom);
        switch (c.doc) {
        case Doc::Original:
            EXPECT_TRUE(v.documentPresent);
            EXPECT_EQ(v.document, document());
            break;
        case Doc::Altere:
            EXPECT_TRUE(v.documentPresent);
            EXPECT_NE(v.document, document());
            EXPECT_EQ(v.document.size(), document().size());
            break;
        case Doc::Aucun:
            EXPECT_FALSE(v.documentPresent);
            EXPECT_FALSE(v.boutons);
            break;
        }
        if (c.message.isEmpty())
            EXPECT_TRUE(v.messages.isEmpty()) << v.messages.join('|').toStdString();
        else
            EXPECT_TRUE(v.messages.join('|').contains(c.message)) << v.messages.join('|').toStdString();
    }
}

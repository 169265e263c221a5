// The link-safe write: whatever was planted at the entry or on its folder's
// way, nothing outside that folder changes, and a refused write leaves no
// file behind.
#include "DossierSur.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace commun;
using tavtest::Ecrit;
using tavtest::Lit;

namespace {

// The texts raised by the action; "" when it raises nothing.
QString Texte_Leve(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Erreur& e) {
        return e.texte();
    }
    return QString();
}

QStringList Entrees(const QString& dossier)
{
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t Mode(const QString& chemin)
{
    struct stat st;
    return ::lstat(QFile::encodeName(chemin).constData(), &st) == 0 ? st.st_mode : 0;
}

TEST(DossierSur, CeQuiEstPlanteNeDetourneRien)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString t = QFileInfo(tmp.path()).canonicalFilePath();
    const QString dossier = t + QStringLiteral("/haut/sortie");
    const QString autre = t + QStringLiteral("/autre");
    const QString chemin = dossier + QStringLiteral("/Sortie.crf");
    const QString victime = autre + QStringLiteral("/victime.txt");
    const QByteArray document = "le document";
    const auto lien = [](const QString& cible, const QString& nom) { ASSERT_TRUE(QFile::link(cible, nom)); };
    const auto remplace = [&](const QString& lieu) {
        // The folder moved aside and a link to the other folder put in its place.
        ASSERT_TRUE(QDir().rename(lieu, lieu + QStringLiteral("-vrai")));
        lien(autre, lieu);
    };

    struct Cas {
        const char* nom;
        std::function<void()> plante;
        QString texte;  // the message; "" when the document is written
        QString reel;   // the real output folder once planted
        mode_t sorte;   // what stands at the entry there afterwards (0: nothing)
    };
    const QString vrai = dossier + QStringLiteral("-vrai");
    const QString parentVrai = t + QStringLiteral("/haut-vrai/sortie");
    const QList<Cas> cas = {
        {"rien", [] {}, QString(), dossier, S_IFREG},
        {"lien vers un fichier", [&] { lien(victime, chemin); }, QString(), dossier, S_IFREG},
        {"lien pendant", [&] { lien(autre + QStringLiteral("/nouveau.crf"), chemin); }, QString(), dossier, S_IFREG},
        {"dossier", [&] { QDir().mkdir(chemin); }, Texte_Non_Ordinaire(chemin), dossier, S_IFDIR},
        {"tube", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(chemin).constData(), 0600), 0); },
         Texte_Non_Ordinaire(chemin), dossier, S_IFIFO},
        {"dossier remplacé par un lien", [&] { remplace(dossier); }, Texte_Chemin_Lien(chemin), vrai, 0},
        {"dossier parent remplacé par un lien", [&] { remplace(t + QStringLiteral("/haut")); },
         Texte_Chemin_Lien(chemin), parentVrai, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        for (const QString& d : {t + QStringLiteral("/haut"), t + QStringLiteral("/haut-vrai"), autre}) {
            QFile::remove(d);  // a link
            QDir(d).removeRecursively();
        }
        ASSERT_TRUE(QDir().mkpath(dossier));
        ASSERT_TRUE(QDir().mkpath(autre));
        Ecrit(victime, "la victime");
        c.plante();

        EXPECT_EQ(Texte_Leve([&] { Fichier_Ecrit_Sans_Lien(chemin, document); }), c.texte);
        EXPECT_EQ(Lit(victime), "la victime");
        EXPECT_EQ(Entrees(autre), QStringList{QStringLiteral("victime.txt")});
        // Only the entry in the real folder, no file of the write left.
        const QString entree = c.reel + QStringLiteral("/Sortie.crf");
        EXPECT_EQ(Entrees(c.reel), c.sorte ? QStringList{QStringLiteral("Sortie.crf")} : QStringList());
        EXPECT_EQ(Mode(entree) & S_IFMT, c.sorte);
        if (c.texte.isEmpty()) {
            EXPECT_EQ(Lit(entree), document);
        }
    }
}

TEST(DossierSur, UnFichierRemplaceGardeSesDroits)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString chemin = tmp.filePath(QStringLiteral("Sortie.crf"));
    Ecrit(chemin, "ancien");
    ASSERT_EQ(::chmod(QFile::encodeName(chemin).constData(), 0640), 0);
    Fichier_Ecrit_Sans_Lien(chemin, "nouveau");
    EXPECT_EQ(Lit(chemin), "nouveau");
    EXPECT_EQ(Mode(chemin) & 07777, 0640u);
    EXPECT_EQ(Entrees(tmp.path()), QStringList{QStringLiteral("Sortie.crf")});

    // A folder gone since: the file cannot be made, nothing appears.
    const QString absent = tmp.filePath(QStringLiteral("absent/Sortie.crf"));
    EXPECT_EQ(Texte_Leve([&] { Fichier_Ecrit_Sans_Lien(absent, "x"); }),
              QStringLiteral("Impossible de créer le fichier ") + absent);
    EXPECT_EQ(Entrees(tmp.path()), QStringList{QStringLiteral("Sortie.crf")});
}

TEST(DossierSur, DossierInscriptible)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString t = QFileInfo(tmp.path()).canonicalFilePath();
    ASSERT_TRUE(QFile::link(t, t + QStringLiteral("/lien")));
    EXPECT_TRUE(Dossier_Inscriptible(t));
    EXPECT_FALSE(Dossier_Inscriptible(t + QStringLiteral("/lien")));
    EXPECT_FALSE(Dossier_Inscriptible(t + QStringLiteral("/absent")));
    EXPECT_FALSE(Dossier_Inscriptible(QStringLiteral("/proc/self")));
    EXPECT_FALSE(Dossier_Inscriptible(QStringLiteral("/sys")));
    EXPECT_EQ(Entrees(t), QStringList{QStringLiteral("lien")});
}

} // namespace

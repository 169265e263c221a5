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
        // Fichier_Ecrit_Dans's message, where it follows the links above the
        // folder: "=" for the same as Fichier_Ecrit_Sans_Lien's.
        QString texteDans = QStringLiteral("=");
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
        // Followed by Fichier_Ecrit_Dans, to a folder with no "sortie" in it.
        {"dossier parent remplacé par un lien", [&] { remplace(t + QStringLiteral("/haut")); },
         Texte_Chemin_Lien(chemin), parentVrai, 0, QStringLiteral("Impossible de créer le fichier ") + chemin},
    };
    using Ecriture = void (*)(const QString&, const QByteArray&);
    for (const auto& [ecrit, dans] : {std::pair<Ecriture, bool>{Fichier_Ecrit_Sans_Lien, false},
                                      std::pair<Ecriture, bool>{Fichier_Ecrit_Dans, true}})
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.nom) + (dans ? " (Fichier_Ecrit_Dans)" : ""));
        for (const QString& d : {t + QStringLiteral("/haut"), t + QStringLiteral("/haut-vrai"), autre}) {
            QFile::remove(d);  // a link
            QDir(d).removeRecursively();
        }
        ASSERT_TRUE(QDir().mkpath(dossier));
        ASSERT_TRUE(QDir().mkpath(autre));
        Ecrit(victime, "la victime");
        c.plante();

        EXPECT_EQ(Texte_Leve([&] { ecrit(chemin, document); }), dans && c.texteDans != "=" ? c.texteDans : c.texte);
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

// A read in a folder takes a plain file only: never through a link at its
// name or at its folder's place, and a pipe is refused before any wait.
TEST(DossierSur, LectureSansLienALaPlace)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString t = tmp.path();
    const QString dossier = t + QStringLiteral("/magasin");
    const QString chemin = dossier + QStringLiteral("/page.crf");
    const QString victime = t + QStringLiteral("/autre/page.crf");
    struct Cas {
        const char* nom;
        std::function<void()> plante;
        QString texte;  // "" when the page is read
    };
    const QList<Cas> cas = {
        {"fichier", [&] { Ecrit(chemin, "la page"); }, QString()},
        {"lien vers un fichier", [&] { ASSERT_TRUE(QFile::link(victime, chemin)); }, Texte_Lien_Refuse(chemin)},
        {"dossier remplacé par un lien", [&] {
             QDir(dossier).removeRecursively();
             ASSERT_TRUE(QFile::link(t + QStringLiteral("/autre"), dossier));
         }, Texte_Lien_Refuse(chemin)},
        {"tube", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(chemin).constData(), 0600), 0); },
         QStringLiteral("%1 n'est pas un fichier ordinaire (tube, périphérique ou socket) : il n'est pas lu").arg(chemin)},
        {"rien", [] {}, QStringLiteral("Impossible d'ouvrir le fichier ") + chemin},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        QFile::remove(dossier);
        QDir(dossier).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dossier));
        Ecrit(victime, "la victime");
        c.plante();
        QByteArray lu;
        EXPECT_EQ(Texte_Leve([&] { lu = Fichier_Lit_Dans(chemin, 1024, QStringLiteral("trop")); }), c.texte);
        EXPECT_EQ(lu, c.texte.isEmpty() ? QByteArray("la page") : QByteArray());
    }
    // A link on the way to the folder is the user's own: followed.
    Ecrit(t + QStringLiteral("/vrai/magasin/page.crf"), "la page");
    ASSERT_TRUE(QFile::link(t + QStringLiteral("/vrai"), t + QStringLiteral("/raccourci")));
    EXPECT_EQ(Fichier_Lit_Dans(t + QStringLiteral("/raccourci/magasin/page.crf"), 1024, QString()), "la page");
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

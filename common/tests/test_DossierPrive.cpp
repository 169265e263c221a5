// A working folder that is a link or not a folder is refused, and the
// private folder that stands in for it: made for its owner alone, gone at
// the run's end, and those of dead runs removed at a later start.
#include "DossierPrive.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace commun;
using namespace tavtest;

namespace {

// A pid that no process has any more: a child that ended and was reaped.
qint64 pidMort()
{
    const pid_t p = ::fork();
    if (p == 0)
        ::_exit(0);
    ::waitpid(p, nullptr, 0);
    return p;
}

class Prive : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(temp);
        qputenv("TMPDIR", QFile::encodeName(temp));
    }
    void TearDown() override { qunsetenv("TMPDIR"); }
    QStringList entrees() const
    {
        return QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    QString temp = dir.filePath("tmp");
};

TEST_F(Prive, DossierDeTravailRefuseSansSuivreDeLien)
{
    const QString dehors = dir.filePath("dehors/");
    Ecrit(dehors + "canari.txt", "dehors");
    const QString p = dir.filePath("prog/");
    QDir().mkpath(p);
    ASSERT_TRUE(QFile::link(dehors, p + "lien"));
    ASSERT_TRUE(QFile::link(dehors + "cible-absente", p + "lien-mort"));
    Ecrit(p + "fichier", "f");
    QDir().mkpath(p + "dossier");
    const struct {
        const char* chemin;
        Etat_Dossier etat;
    } cas[] = {
        {"manquant", Etat_Dossier::Utilisable}, // made
        {"manquant/", Etat_Dossier::Utilisable},
        {"dossier/", Etat_Dossier::Utilisable},
        {"lien", Etat_Dossier::Refuse},
        {"lien/", Etat_Dossier::Refuse},
        {"lien-mort/", Etat_Dossier::Refuse},
        {"fichier/", Etat_Dossier::Refuse},
        {"sans/parent/", Etat_Dossier::Absent},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.chemin);
        EXPECT_EQ(Dossier_Travail_Prepare(p + QLatin1String(c.chemin)), c.etat);
    }
    EXPECT_TRUE(QFileInfo(p + "manquant").isDir());
    EXPECT_FALSE(QFileInfo::exists(dehors + "cible-absente"));
    EXPECT_EQ(QDir(dehors).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"canari.txt"});
    EXPECT_EQ(Texte_Dossier_Refuse("@Temp"),
              QString::fromUtf8("    Le dossier @Temp du programme est un lien ou n'est pas un dossier : il n'est ni vidé ni utilisé ...    "));
}

TEST_F(Prive, DossierPriveDuLancement)
{
    const QString dehors = dir.filePath("dehors/");
    Ecrit(dehors + "canari.txt", "dehors");
    QString chemin;
    {
        Dossier_Prive d("tav-essai");
        chemin = d.Chemin();
        ASSERT_TRUE(chemin.startsWith(temp + QStringLiteral("/tav-essai-%1-").arg(::getpid()))) << chemin.toStdString();
        ASSERT_TRUE(chemin.endsWith('/'));
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(chemin).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        Ecrit(chemin + "run/rapport.pdf", "document");
        ASSERT_TRUE(QFile::link(dehors, chemin + "run/lien"));
    }
    EXPECT_FALSE(QFileInfo::exists(chemin));
    EXPECT_EQ(Lit(dehors + "canari.txt"), "dehors");

    {
        Dossier_Prive d("tav-essai");
        chemin = d.Chemin();
        Ecrit(chemin + "rapport.pdf", "remis au bureau");
        d.Garde();
    }
    EXPECT_EQ(Lit(chemin + "rapport.pdf"), "remis au bureau");
}

// Only the folders of the prefix whose run is gone; a live run's, a
// link, a file, another prefix's, another user's and names of other forms
// stay, and no link is followed.
TEST_F(Prive, RestesDesLancementsMorts)
{
    const QString dehors = dir.filePath("dehors/");
    Ecrit(dehors + "canari.txt", "dehors");
    const QString mort = QString::number(pidMort());
    const QString vivant = QString::number(::getpid());
    const QString t = temp + '/';

    Ecrit(t + "tav-essai-" + mort + "-aB3xY9/" + mort + "/rapport.pdf", "le document");
    ASSERT_TRUE(QFile::link(dehors, t + "tav-essai-" + mort + "-aB3xY9/" + mort + "/lien"));
    Ecrit(t + "tav-essai-" + mort + "-zzzzzz/vide/.cache", "c");
    const QStringList restent = {
        "tav-essai-" + vivant + "-Qw12Er",   // a live run
        "tav-essai-" + mort + "-lien00",     // a link to the user's folder
        "tav-essai-" + mort + "-fich00",     // a file
        "tav-autre-" + mort + "-aB3xY9",     // another prefix
        "tav-essai-" + mort + "-court",      // not mkdtemp's form
        "tav-essai-" + mort + "-aB3xY9.old",
        "tav-essai-0-aB3xY9",                // no pid
        "tav-essai-x" + mort + "-aB3xY9",
    };
    for (const QString& r : restent)
        Ecrit(t + r + "/canari.txt", "garde");
    QDir(t + restent[1]).removeRecursively();
    ASSERT_TRUE(QFile::link(dehors, t + restent[1]));
    QDir(t + restent[2]).removeRecursively();
    Ecrit(t + restent[2], "un fichier");
    // Another user's (when this test may give it away): it stays.
    const QString autre = "tav-essai-" + mort + "-autre0";
    Ecrit(t + autre + "/canari.txt", "garde");
    const bool donne = ::chown(QFile::encodeName(t + autre).constData(), 65534, 65534) == 0;

    Dossiers_Prives_Nettoie("tav-essai");
    QStringList attendu = restent;
    if (donne)
        attendu << autre;
    attendu.sort();
    QStringList vu = entrees();
    vu.sort();
    EXPECT_EQ(vu, attendu);
    EXPECT_EQ(Lit(dehors + "canari.txt"), "dehors");
    EXPECT_EQ(QDir(dehors).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"canari.txt"});
    EXPECT_EQ(Lit(t + restent[2]), "un fichier");
}

} // namespace

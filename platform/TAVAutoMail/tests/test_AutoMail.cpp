// TAVAutoMail: its settings, its journal, and the real xdg-email reaching a
// mail client that records what it is handed, registered in the test's own
// desktop folders.
#include "AutoMail.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

using namespace automail;

TEST(Reglages, LusDuFichier)
{
    struct Cas {
        QByteArray texte;
        bool envoi;
        QString journal;
    };
    const QList<Cas> cas = {
        {"", true, ""},
        {"Envoi=aucun\r\n", false, ""},
        {"[TAVAutoMail]\r\n; Envoi=aucun\r\nenvoi = Courrier\r\nJournal=envois.txt\r\n", true, "/p/envois.txt"},
        {"Envoi=AUCUN\nJournal=/var/j.txt\nAutre=1\nsans egal\n", false, "/var/j.txt"},
    };
    for (const Cas& c : cas) {
        const Reglages r = Reglages_Lit(c.texte, "/p/");
        EXPECT_EQ(r.envoi, c.envoi) << c.texte.toStdString();
        EXPECT_EQ(r.journal, c.journal) << c.texte.toStdString();
    }
}

TEST(Envoi, IssueDuProgrammeDeCourrier)
{
    using commun::Fin_Programme;
    const QList<QPair<Fin_Programme, Issue>> cas = {
        {{Fin_Programme::Termine, 0}, Issue::Remis},
        {{Fin_Programme::Termine, 3}, Issue::SansCourrier},
        {{Fin_Programme::NonLance, -1}, Issue::SansCourrier},
        {{Fin_Programme::Termine, 2}, Issue::Echec},
        {{Fin_Programme::Plante, 0}, Issue::Echec},
    };
    for (const auto& c : cas)
        EXPECT_EQ(Issue_Envoi(c.first), c.second) << c.first.code;
    for (Issue i : {Issue::Remis, Issue::Enregistre})
        EXPECT_EQ(Issue_Code(i), 0);
    for (Issue i : {Issue::Absent, Issue::SansCourrier, Issue::Echec})
        EXPECT_EQ(Issue_Code(i), 1);
}

namespace {

// A program folder holding TAVAutoMail alone, desktop folders with or
// without a recording mail client, and the dialog seam's folder.
class Programme : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dossier, dialogues, enregistrement;

    void SetUp() override
    {
        dossier = tmp.filePath("TAV/");
        dialogues = tmp.filePath("dialogues/");
        enregistrement = tmp.filePath("courrier.txt");
        QDir().mkpath(dossier);
        QDir().mkpath(dialogues);
        ASSERT_TRUE(QFile::copy(tavtest::Dossier_Tav() + "/TAVAutoMail", dossier + "TAVAutoMail"));
        for (const char* d : {"home", "donnees/applications", "config", "systeme"})
            QDir().mkpath(tmp.filePath(d));
    }

    void reglages(const QByteArray& texte) { tavtest::Ecrit(dossier + Fichier_Reglages, texte); }

    void client()
    {
        const QString script = tmp.filePath("client.sh");
        tavtest::Script_Ecrit(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + enregistrement.toUtf8() + "'\n");
        tavtest::Ecrit(tmp.filePath("donnees/applications/enregistreur.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Enregistreur\nExec=" + script.toUtf8() +
                           " %u\nMimeType=x-scheme-handler/mailto;\n");
        tavtest::Ecrit(tmp.filePath("config/mimeapps.list"),
                       "[Default Applications]\nx-scheme-handler/mailto=enregistreur.desktop\n");
    }

    tavtest::Resultat lance(const QStringList& arguments, const QString& courant = QString())
    {
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("HOME", tmp.filePath("home"));
        env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", tmp.filePath("donnees"));
        env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
        env.insert("XDG_DATA_DIRS", tmp.filePath("systeme"));
        env.insert("XDG_CONFIG_DIRS", tmp.filePath("systeme"));
        env.insert("BROWSER", "tav-aucun-navigateur");
        env.insert("TAV_DIALOGUES", dialogues);
        return tavtest::Lance(dossier + "TAVAutoMail", arguments, env, 60000, courant.isEmpty() ? tmp.path() : courant);
    }

    QStringList messages() const
    {
        QStringList m;
        for (const QByteArray& l : tavtest::Lit(dialogues + "journal.txt").split('\n'))
            if (!l.isEmpty())
                m.append(QString::fromUtf8(l));
        return m;
    }

    QStringList journal() const
    {
        QStringList lignes = QString::fromUtf8(tavtest::Lit(tmp.filePath("journal.txt"))).split('\n');
        lignes.removeAll(QString());
        return lignes;
    }
};

QString sha256(const QByteArray& octets)
{
    return QString::fromLatin1(QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST_F(Programme, JournalSansEnvoi)
{
    reglages("Envoi=aucun\r\nJournal=" + tmp.filePath("journal.txt").toUtf8() + "\r\n");
    QDir().mkpath(tmp.filePath("Mes documents"));
    const QByteArray contenu = "contenu du document";
    tavtest::Ecrit(tmp.filePath("Mes documents/lettre  été.tvs"), contenu);

    // Arguments are joined with single blanks; a relative path is the
    // current folder's.
    EXPECT_EQ(lance({tmp.filePath("Mes"), "documents/lettre", "", "été.tvs"}).code, 0);
    EXPECT_EQ(lance({"lettre", " été.tvs"}, tmp.filePath("Mes documents")).code, 0);
    EXPECT_EQ(lance({tmp.filePath("absent.tvs")}).code, 1);
    EXPECT_EQ(lance({}).code, 1);

    const QStringList j = journal();
    ASSERT_EQ(j.size(), 4);
    const QString chemin = tmp.filePath("Mes documents/lettre  été.tvs");
    const QList<QStringList> attendu = {
        {"4", chemin, QString::number(contenu.size()), sha256(contenu), "enregistré"},
        {"2", chemin, QString::number(contenu.size()), sha256(contenu), "enregistré"},
        {"1", tmp.filePath("absent.tvs"), "-", "-", "fichier absent"},
        {"0", "", "-", "-", "fichier absent"},
    };
    for (int i = 0; i < 4; ++i) {
        const QStringList champs = j.at(i).split('\t');
        ASSERT_EQ(champs.size(), 6) << j.at(i).toStdString();
        EXPECT_TRUE(QDateTime::fromString(champs.at(0), Qt::ISODate).isValid()) << j.at(i).toStdString();
        EXPECT_EQ(champs.mid(1), attendu.at(i)) << j.at(i).toStdString();
    }
    const QString absent = "MESSAGE\t" + QString::fromUtf8(Texte_Absent);
    EXPECT_EQ(messages(), QStringList({absent, absent}));
}

TEST_F(Programme, RemisAuClientDeCourrier)
{
    client();
    reglages("Journal=journal.txt\n");
    const QString chemin = tmp.filePath("a&b=c #d?e%f é.tvs");
    tavtest::Ecrit(chemin, "signé");
    EXPECT_EQ(lance({chemin}).code, 0);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

    const QList<QByteArray> recus = tavtest::Lit(enregistrement).trimmed().split('\n');
    ASSERT_EQ(recus.size(), 1);
    const QUrl url(QString::fromUtf8(recus.at(0)));
    EXPECT_EQ(url.scheme(), "mailto");
    const QUrlQuery q(url);
    EXPECT_EQ(q.queryItemValue("subject", QUrl::FullyDecoded), "Document TAV");
    EXPECT_EQ(q.queryItemValue("attach", QUrl::FullyDecoded).toStdString(), chemin.toStdString()) << recus.at(0).toStdString();
    EXPECT_FALSE(q.hasQueryItem("body"));
    // The journal sits in the program folder when named relatively.
    EXPECT_TRUE(tavtest::Lit(dossier + "journal.txt").endsWith("\tremis au courrier\n"));
}

TEST_F(Programme, AucunClientDeCourrier)
{
    const QString chemin = tmp.filePath("lettre.tvs");
    tavtest::Ecrit(chemin, "signé");
    EXPECT_EQ(lance({chemin}).code, 1);
    EXPECT_EQ(messages(), QStringList("MESSAGE\t" + QString::fromUtf8(Texte_Sans_Courrier)));
    EXPECT_FALSE(QFile::exists(enregistrement));
}

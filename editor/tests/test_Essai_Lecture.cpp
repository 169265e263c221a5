// TAVCerfa started, as a real process in a real window under Xvfb, on a
// command line that names no regular file: a pipe that no one writes, a
// link to /dev/zero, a socket. Each is refused at once with a message that
// names it, nothing is read, and the window then closes when asked.
#include "Ecran.h"
#include "EcranCerfa.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

TEST(EssaiLecture, LigneDeCommandeQuiNeNommePasUnFichier)
{
    tavtest::Application_Essai();
    const QList<tavtest::Non_Ordinaire>& genres = tavtest::Non_Ordinaires();
    const struct {
        int genre;
        const char* nom;
    } cas[] = {{0, "x.crf"}, {1, "x.crf"}, {1, "z.bmp"}, {2, "x.crf"}};
    for (const auto& c : cas) {
        const tavtest::Non_Ordinaire& n = genres[c.genre];
        SCOPED_TRACE(n.genre.toStdString() + " " + c.nom);
        QTemporaryDir tmp;
        tavtest::Programme_Copie copie(tmp.path());
        const QString dialogues = tmp.filePath(QStringLiteral("dialogues"));
        QDir().mkpath(dialogues);
        const QString chemin = tmp.filePath(QString::fromLatin1(c.nom));
        n.cree(chemin);
        QProcess editeur;
        const QString fenetre = cerfatest::Editeur_Lance(editeur, copie, dialogues, {chemin});
        ASSERT_FALSE(fenetre.isEmpty());
        QElapsedTimer t;
        t.start();
        const QString attendu = QStringLiteral("ERREUR\t") + chemin
                                + QString::fromUtf8(" n'est pas un fichier ordinaire (tube, périphérique ou socket) : il "
                                                    "n'est pas lu\n");
        const auto journal = [&] { return QString::fromUtf8(tavtest::Lit(dialogues + QStringLiteral("/journal.txt"))); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return journal().contains(attendu); }, 20000)) << journal().toStdString();
        // Once the window shows, only the open stands before the message.
        EXPECT_LT(t.elapsed(), 2000);
        EXPECT_LT(tavtest::Memoire_Crete(editeur.processId()), qint64(400) << 20);
        ASSERT_TRUE(tavtest::Fermeture_Demandee(fenetre));
        EXPECT_TRUE(editeur.waitForFinished(20000));
        if (editeur.state() != QProcess::NotRunning) {
            editeur.kill();
            editeur.waitForFinished(5000);
        }
    }
}

} // namespace

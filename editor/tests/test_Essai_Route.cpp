// The whole road as a user travels it, every program a real process in a
// real window under Xvfb: TAVCerfa opens the sample, fields are typed,
// "Envoi Signé et Crypté" saves the document into a folder whose name has
// blanks and accents; TAVSignature asks for the card's code (the test
// card), which is typed, and writes the signed file beside the document;
// TAVAutoMail hands that file to a mail client that records what it gets;
// TAVVisualiseur shows the signature valid and its signer's name, copied
// out of its box; "Visualiser Fichier" opens the document in a new
// TAVCerfa through the desktop's opener, showing the same page as the
// first editor. The screenshots of each step stay in
// build/test-artifacts/route/.
#include "Ecran.h"
#include "EcranCerfa.h"
#include "FenetreCerfa.h"
#include "MedOutil.h"
#include "TAVStream.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>

namespace {

const QString kEditeur = QStringLiteral("TAV-Cerfa - Ver 3.0");
const QString kVisualiseur = QStringLiteral("TAV-Visualiseur - Ver 1.007");
const QString kQuestion = QStringLiteral("TAV-Signature - Question");

int pixels(const QImage& im, QRgb couleur)
{
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            n += im.pixel(x, y) == couleur;
    return n;
}

QString sha256(const QByteArray& octets)
{
    return QString::fromLatin1(QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(EssaiRoute, DuFormulaireSigneEnvoyeAuDocumentRouvert)
{
    tavtest::Application_Essai();
    tavtest::Programme_Copie copie;
    auto chemin = [&](const char* nom) { return copie.chemin(QString::fromUtf8(nom)); };
    const QString artefacts = qEnvironmentVariable("TAV_BUILD_DIR") + QStringLiteral("/test-artifacts/route/");
    QDir(artefacts).removeRecursively();
    QDir().mkpath(artefacts);
    auto capture = [&](const QString& nom) {
        const QImage im = cerfatest::Ecran().convertToFormat(QImage::Format_RGB32);
        im.save(artefacts + nom);
        return im;
    };

    const QString prog = copie.P;
    const tavtest::Carte carte = tavtest::Fabrique_Carte(chemin("carte"));
    tavtest::Autorite_Installe(prog, carte.autorite);
    const QString dossier = chemin("Documents à signer/Feuilles été 2026");
    QDir().mkpath(dossier);
    const QString D = dossier + QStringLiteral("/Feuille de soins n°1.crf");
    const QString S = commun::Nom_Tvs(D);
    ASSERT_EQ(S, dossier + QStringLiteral("/Feuille de soins n°1.tvs"));

    // The dialog seam answers the editor's save dialog (the card's code
    // dialog is the signer's own window, typed into below).
    const QString dialogues = chemin("dialogues");
    QDir().mkpath(dialogues);
    // A mail client that records the address it is handed, registered as
    // the user's mailto handler; TAVAutoMail hands over and keeps a journal.
    const QString courrier = chemin("courrier.txt");
    const QString client = chemin("client.sh");
    tavtest::Script_Ecrit(client, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + courrier.toUtf8() + "'\n");
    tavtest::Ecrit(copie.donnees + QStringLiteral("/applications/enregistreur.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Enregistreur\nExec=" + client.toUtf8() +
                       " %u\nMimeType=x-scheme-handler/mailto;\n");
    tavtest::Ecrit(copie.config + QStringLiteral("/mimeapps.list"),
                   "[Default Applications]\nx-scheme-handler/mailto=enregistreur.desktop\n");
    const QString journalCourrier = chemin("envois.txt");
    QFile::remove(prog + QStringLiteral("TAVAutoMail.ini"));
    tavtest::Ecrit(prog + QStringLiteral("TAVAutoMail.ini"),
                   "Envoi=courrier\r\nJournal=" + journalCourrier.toUtf8() + "\r\n");

    QProcessEnvironment env = copie.env();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TAV_DIALOGUES"), dialogues);
    env.insert(QStringLiteral("BROWSER"), QStringLiteral("tav-aucun-navigateur"));
    env.insert(QStringLiteral("SOFTHSM2_CONF"), carte.softhsm2Conf);
    env.insert(QStringLiteral("TAV_WINDOWS_DIR"), prog);  // the card's module is there

    const cerfatest::Menus menus = cerfatest::Menus_Editeur();
    const QRect nom(5 + 60, menus.barre + 5 + 418, 380, 18), adresse(5 + 60, menus.barre + 5 + 678, 780, 18);
    const QRect page(6, menus.barre + 5, 900, 1024 - menus.barre - 15);

    QProcess editeur;
    editeur.setProcessEnvironment(env);
    editeur.setProcessChannelMode(QProcess::ForwardedChannels);
    editeur.start(prog + QStringLiteral("TAVCerfa"), {prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf")});
    ASSERT_TRUE(editeur.waitForStarted(10000));
    qint64 second = 0;  // the editor the viewer's opener starts
    auto fin = qScopeGuard([&] {
        if (second > 0)
            ::kill(pid_t(second), SIGTERM);
        editeur.kill();
        editeur.waitForFinished(5000);
    });
    const QString premier = tavtest::Fenetre_Attendue(kEditeur, 30000);
    ASSERT_FALSE(premier.isEmpty());

    // 1. The sample, once its heading stays the same over two screens and
    // the card lookups' panel has gone; two fields typed.
    cerfatest::Ecran_Stable(QRect(6, menus.barre + 5, 900, 160), [&](const QImage& im) {
        return qGray(im.pixel(6 + 400, menus.barre + 5 + 30)) < 100 && !cerfatest::Panneau_Visible(im, menus.barre);
    }, 60000);
    auto champ = [&](int left, int top) { return QPoint(5 + left + 40, menus.barre + 5 + top + 9); };
    cerfatest::Champ_Tape(champ(60, 418), nom, QStringLiteral("MARTIN"), 40);
    cerfatest::Champ_Tape(champ(60, 678), adresse, QStringLiteral("12 rue de la Paix"), 80);
    const QImage rempli = capture(QStringLiteral("01-champs-remplis.png"));
    ASSERT_GT(cerfatest::Rouges(rempli, nom), 40);
    ASSERT_GT(cerfatest::Rouges(rempli, adresse), 80);

    // 2. "Envoi Signé et Crypté": the document saved, the signer's code
    // dialog; the code typed.
    tavtest::Ecrit(dialogues + QStringLiteral("/reponses.txt"), D.toUtf8() + '\n');
    cerfatest::Menu_Choisit(menus, QStringLiteral("Sécurisation"), QStringLiteral("Envoi Signé et Crypté"));
    const QString question = tavtest::Fenetre_Attendue(kQuestion, 60000);
    ASSERT_FALSE(question.isEmpty()) << tavtest::Lit(dialogues + QStringLiteral("/journal.txt")).toStdString();
    ASSERT_TRUE(QFileInfo(D).isFile());
    EXPECT_FALSE(QFileInfo::exists(S));
    capture(QStringLiteral("02-code-de-la-carte.png"));
    tavtest::Fenetre_Tape(question, QStringLiteral("1234"));

    // 3. The signed file beside the document; the mail program hands it
    // over and its journal holds the file's fingerprint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tavtest::Lit(journalCourrier).isEmpty(); }, 90000))
        << tavtest::Lit(dialogues + QStringLiteral("/journal.txt")).toStdString();
    ASSERT_TRUE(QFileInfo(S).isFile());
    const QByteArray signe = tavtest::Lit(S);
    const QStringList ligne = QString::fromUtf8(tavtest::Lit(journalCourrier)).trimmed().split(QLatin1Char('\t'));
    ASSERT_EQ(ligne.size(), 7) << ligne.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ligne.at(1), QStringLiteral("1"));
    EXPECT_EQ(ligne.at(2), S);
    EXPECT_EQ(ligne.at(3), QString::number(signe.size()));
    EXPECT_EQ(ligne.at(4), sha256(signe));
    EXPECT_EQ(ligne.at(5), QStringLiteral("remis au courrier"));
    const QUrl adresseCourrier(QString::fromUtf8(tavtest::Lit(courrier)).trimmed());
    EXPECT_EQ(adresseCourrier.scheme(), QStringLiteral("mailto"));
    const QUrlQuery requete(adresseCourrier);
    // "°" is no letter: the mail client gets a copy under a plain name.
    const QString piece = requete.queryItemValue(QStringLiteral("attach"), QUrl::FullyDecoded);
    EXPECT_EQ(piece, ligne.at(6));
    EXPECT_EQ(QFileInfo(piece).fileName(), QStringLiteral("Feuille de soins n_1.tvs"));
    EXPECT_EQ(tavtest::Lit(piece), signe);
    EXPECT_EQ(requete.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Document TAV"));

    // The editor shows the page burnt, as it was saved; it is the page the
    // second editor must show.
    const QImage aplati = cerfatest::Ecran_Stable(page, [&](const QImage& im) {
        return cerfatest::Rouges(im, adresse) == 0 && cerfatest::Sombres(im, adresse) > 80;
    });
    aplati.save(artefacts + QStringLiteral("03-envoye.png"));
    const QImage image = cerfa::Page_Charge(D).image.convertToFormat(QImage::Format_RGB32);
    // Whether the screen shows the document's picture in the page area,
    // its first row that far below the area's top.
    auto montre = [&](const QImage& ecran, int haut) {
        const int h = qMin(image.height(), page.height() - 2);
        const QImage vu = ecran.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (vu.pixel(page.x() + x, page.y() + haut + y) != image.pixel(x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE(montre(aplati, 0));
    const QByteArray document = tavtest::Lit(D);
    EXPECT_EQ(cerfa::Page_Charge(D).forme, cerfa::Forme::Bmp);
    // The user closes the editor: only the new one can show the page then.
    ASSERT_EQ(editeur.state(), QProcess::Running);
    const qint64 premierPid = editeur.processId();
    ASSERT_TRUE(tavtest::Fermeture_Demandee(premier));
    ASSERT_TRUE(editeur.waitForFinished(30000));
    EXPECT_EQ(editeur.exitCode(), 0);

    // 4. The viewer on the signed file: the green frame, the signer's
    // surname copied out of its box.
    QProcessEnvironment envVisualiseur = env;
    envVisualiseur.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    QProcess visualiseur;
    visualiseur.setProcessEnvironment(envVisualiseur);
    visualiseur.setProcessChannelMode(QProcess::ForwardedChannels);
    visualiseur.start(prog + QStringLiteral("TAVVisualiseur"), {S});
    ASSERT_TRUE(visualiseur.waitForStarted(10000));
    const QString vue = tavtest::Fenetre_Attendue(kVisualiseur, 30000);
    ASSERT_FALSE(vue.isEmpty());
    const QImage valide = cerfatest::Ecran_Quand([](const QImage& im) {
        return pixels(im.convertToFormat(QImage::Format_RGB32), qRgb(0, 255, 0)) > 1500;
    }, 30000);
    valide.save(artefacts + QStringLiteral("04-visualiseur-valide.png"));
    ASSERT_GT(pixels(valide.convertToFormat(QImage::Format_RGB32), qRgb(0, 255, 0)), 1500);
    auto cliqueVue = [&](int x, int y) {
        tavtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), vue, QString::number(x), QString::number(y)});
        tavtest::Xdotool({QStringLiteral("click"), QStringLiteral("1")});
    };
    // The surname box: 8, 8 (frame), 16, 16 (inner frame), 16, 72 (group),
    // 8, 40 in it; 233 by 21.
    // The names are written once the document is out: the copy is tried
    // again until the box has given its text.
    QString presse;
    for (int essai = 0; essai < 10 && presse != QStringLiteral("DUPONT"); ++essai) {
        cliqueVue(48 + 116, 144 + 10);
        // The keys go where the X server's focus is.
        EXPECT_TRUE(tavtest::Fenetre_Clavier(vue, 20000));
        tavtest::Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        (void)QTest::qWaitFor([&] { return (presse = QGuiApplication::clipboard()->text()) == QStringLiteral("DUPONT"); }, 2000);
    }
    EXPECT_EQ(presse, QStringLiteral("DUPONT"));
    capture(QStringLiteral("05-nom-copie.png"));

    // 5. "Visualiser Fichier": the desktop's opener starts a new editor on
    // the document taken out of the signed file.
    cliqueVue(8 + 32 + 60, 8 + 232 + 12);
    // It may have ended already, while an earlier wait handled the events.
    ASSERT_TRUE(visualiseur.state() == QProcess::NotRunning || visualiseur.waitForFinished(30000));
    EXPECT_EQ(visualiseur.exitCode(), 0);
    // The first editor has gone: a window of that title is the new one's
    // (its id may be the first one's again).
    const QString nouveau = tavtest::Fenetre_Attendue(kEditeur, 60000);
    ASSERT_FALSE(nouveau.isEmpty());
    second = tavtest::Xdotool({QStringLiteral("getwindowpid"), nouveau}).toLongLong();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, premierPid);
    QStringList arguments = QString::fromUtf8(tavtest::Lit(QStringLiteral("/proc/%1/cmdline").arg(second))).split(QChar(0));
    arguments.removeAll(QString());
    ASSERT_EQ(arguments.size(), 2) << arguments.join(QLatin1Char('|')).toStdString();
    const QString ouvert = arguments.at(1);
    EXPECT_TRUE(ouvert.startsWith(prog + QStringLiteral("@Temp/"))) << ouvert.toStdString();
    EXPECT_EQ(QFileInfo(ouvert).fileName(), QFileInfo(D).fileName());
    EXPECT_EQ(tavtest::Lit(ouvert), document);
    // Both editors show the document's picture, row for row: the first
    // with its page placed by the scroll bar (top 0), the second with the
    // page as a document without fields opens (top 1).
    const QImage rouvert = cerfatest::Ecran_Quand([&](const QImage& im) { return montre(im, 1); }, 30000);
    rouvert.save(artefacts + QStringLiteral("06-document-rouvert.png"));
    EXPECT_TRUE(montre(rouvert, 1));
}

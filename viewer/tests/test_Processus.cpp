// The real TAVVisualiseur, as a user meets it: started on a signed file,
// in a real window under Xvfb, its buttons clicked. The screenshots of the
// run are kept in the build folder (viewer-captures/).
#include "DossierPrive.h"
#include "Ecran.h"
#include "FabriqueTvs.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "TestOutils.h"
#include "Travail.h"
#include "Verification.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>

using namespace tavtest;

namespace {

// Registered while statics are initialised, before the tests run; gtest takes ownership and calls
// SetUp, so the pointer needs no further use.
[[maybe_unused]] auto* const kEnvQt = ::testing::AddGlobalTestEnvironment(new tavtest::EnvQt);

const char* const kFenetre = "TAV-Visualiseur - Ver 1.007";

// 9 bytes of heading and 20,000 of data; the step 7 is odd, so every byte value occurs, NUL and
// line ends included.
QByteArray document()
{
    QByteArray d = "%PDF-1.4\n";
    for (int i = 0; i < 20000; ++i)
        d += char((i * 7) & 0xFF);
    return d;
}

struct Scene {
    QTemporaryDir dir;
    Programme_Copie copie{dir.path()};
    Carte carte;
    QString prog = copie.P;
    QString tvs;
    QString dialogues;
    QString ouvertures;
    QProcessEnvironment env = copie.env();

    Scene()
    {
        const QString d = dir.path();
        carte = Fabrique_Carte(d + QStringLiteral("/carte"));
        Autorite_Installe(prog, carte.autorite);
        QDir().mkpath(d + QStringLiteral("/dossier avec blancs"));
        tvs = d + QStringLiteral("/dossier avec blancs/lettre signee.tvs");
        Tvs_Ecrit(tvs, Signe(d + QStringLiteral("/s"), Message_Signataire({{"rapport.pdf", document()}}),
                             carte.certificat, carte.cle));
        dialogues = d + QStringLiteral("/dialogues");
        QDir().mkpath(dialogues);
        // The desktop's opener, as Qt finds it: it only records what it gets.
        const QString bin = d + QStringLiteral("/bin");
        QDir().mkpath(bin);
        ouvertures = d + QStringLiteral("/ouvertures.txt");
        Script_Ecrit(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\necho \"$@\" >> '" + ouvertures.toUtf8() + "'\n");
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("TAV_DIALOGUES"), dialogues);
        env.insert(QStringLiteral("TMPDIR"), d + QStringLiteral("/tmp"));
        QDir().mkpath(d + QStringLiteral("/tmp"));
        for (const char* v : {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"})
            env.remove(QString::fromLatin1(v));
    }
    QString journal() const { return QString::fromUtf8(Lit(dialogues + QStringLiteral("/journal.txt"))); }
    // Starts the viewer with these arguments, as the desktop does.
    void lance(QProcess& p, const QStringList& arguments) const
    {
        p.setProcessEnvironment(env);
        p.start(prog + QStringLiteral("TAVVisualiseur"), arguments);
    }
};

// Waits for the viewer's window and returns its id.
QString fenetre()
{
    return Fenetre_Attendue(QString::fromLatin1(kFenetre), 20000);
}

int pixels(const QImage& image, const QColor& couleur)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == couleur;
    return n;
}

// Screenshots until the verdict frame shows its colour; kept as a file.
QImage verdict(const QColor& couleur, const QString& nom)
{
    QImage image;
    (void)QTest::qWaitFor([&] {
        // Window 0 is the whole screen, so colours of other windows count too. The last picture is
        // saved and returned even when the colour never appears, so a return does not prove that
        // it did.
        image = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        return pixels(image, couleur) > 1500;
    }, 30000);
    const QString captures = qEnvironmentVariable("TAV_BUILD_DIR") + QStringLiteral("/viewer-captures");
    QDir().mkpath(captures);
    image.save(captures + '/' + nom + QStringLiteral(".png"));
    return image;
}

void clique(const QString& id, int x, int y)
{
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id, QString::number(x), QString::number(y)});
    Xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// Runs the viewer on the scene's file until it shows the valid verdict
// (its screenshot kept as capture), then ends it.
void valideVuPuisArrete(const Scene& s, const QString& capture)
{
    QProcess p;
    s.lance(p, {s.tvs});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_FALSE(fenetre().isEmpty());
    EXPECT_GT(pixels(verdict(QColor(0, 255, 0), capture), QColor(0, 255, 0)), 1500);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
}

// The buttons, in window coordinates (their frame starts at 8, 8).
constexpr int kVisualiserX = 8 + 32 + 60, kEnregistrerX = 8 + 160 + 60, kBoutonsY = 8 + 232 + 12;

} // namespace

TEST(Processus, ValideEnregistreEtVisualise)
{
    Scene s;
    const QString copie = s.dir.path() + QStringLiteral("/copie du rapport.pdf");
    Ecrit(s.dialogues + QStringLiteral("/reponses.txt"), copie.toUtf8() + "\n");
    // The path arrives unquoted, as several arguments.
    const QStringList morceaux = s.tvs.split(QLatin1Char(' '));
    {
        QProcess p;
        s.lance(p, morceaux);
        ASSERT_TRUE(p.waitForStarted());
        const QString id = fenetre();
        ASSERT_FALSE(id.isEmpty());
        const QImage image = verdict(QColor(0, 255, 0), QStringLiteral("visualiseur-valide"));
        EXPECT_GT(pixels(image, QColor(255, 128, 0)), 1000); // the orange window
        clique(id, kEnregistrerX, kBoutonsY);
        ASSERT_TRUE(p.waitForFinished(20000)) << s.journal().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
    EXPECT_TRUE(s.journal().startsWith(QStringLiteral("ENREGISTRER\t"))) << s.journal().toStdString();
    EXPECT_TRUE(s.journal().contains(QStringLiteral("\trapport.pdf"))) << s.journal().toStdString();
    EXPECT_EQ(Lit(copie), document());

    // "Visualiser Fichier": the desktop gets the document, which stays.
    {
        QProcess p;
        s.lance(p, {s.tvs});
        ASSERT_TRUE(p.waitForStarted());
        const QString id = fenetre();
        verdict(QColor(0, 255, 0), QStringLiteral("visualiseur-avant-visualiser"));
        clique(id, kVisualiserX, kBoutonsY);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0);
    }
    QString ouvert;
    (void)QTest::qWaitFor([&] { return !(ouvert = QString::fromUtf8(Lit(s.ouvertures)).trimmed()).isEmpty(); }, 10000);
    ASSERT_TRUE(ouvert.startsWith(QStringLiteral("file://"))) << ouvert.toStdString();
    const QString chemin = QUrl(ouvert).toLocalFile();
    EXPECT_TRUE(chemin.startsWith(s.prog + QStringLiteral("@Temp/"))) << chemin.toStdString();
    EXPECT_TRUE(chemin.endsWith(QStringLiteral("/rapport.pdf")));
    EXPECT_EQ(Lit(chemin), document());
}

// The real TAVSignature with the test card; the card library's calls are
// written to a journal.
struct Signataire {
    QString W;
    QString appelsCarte;
    QProcessEnvironment env;

    explicit Signataire(const Scene& s)
        : W(s.dir.path() + QStringLiteral("/windows/"))
        , appelsCarte(s.dir.path() + QStringLiteral("/carte-appels.txt"))
        , env(s.env)
    {
        QDir().mkpath(W);
        EXPECT_TRUE(QFile::copy(s.prog + QStringLiteral("CPSW32.DLL"), W + QStringLiteral("CPSW32.DLL")));
        Ecrit(W + QStringLiteral("CPSW32.ini"), "journal=" + QFile::encodeName(appelsCarte) + "\n");
        env.insert(QStringLiteral("SOFTHSM2_CONF"), s.carte.softhsm2Conf);
        env.insert(QStringLiteral("TAV_WINDOWS_DIR"), W);
    }
    // Signs the document, the code typed when the dialog shows; with no
    // dialog expected, waits for the end alone. Returns the exit code.
    int signe(const Scene& s, const QString& entree, bool dialogue, int ms = 60000) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(s.prog + QStringLiteral("TAVSignature"), {entree});
        EXPECT_TRUE(p.waitForStarted());
        if (dialogue) {
            const QString id = Fenetre_Attendue(QStringLiteral("TAV-Signature - Question"), 30000);
            EXPECT_FALSE(id.isEmpty()) << "no code dialog";
            if (!id.isEmpty())
                Fenetre_Tape(id, QStringLiteral("1234"));
        }
        if (!p.waitForFinished(ms)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
};

// The whole road: a document signed by TAVSignature with the test card,
// the code typed into its dialog, then verified and saved by the viewer.
TEST(Processus, SigneParTAVSignature)
{
    Scene s;
    const Signataire signataire(s);
    const QString entree = s.dir.path() + QStringLiteral("/dossier avec blancs/Feuille de soins.crf");
    Ecrit(entree, document());
    EXPECT_EQ(signataire.signe(s, entree, true), 0);
    const QString tvs = s.dir.path() + QStringLiteral("/dossier avec blancs/Feuille de soins.tvs");
    ASSERT_TRUE(QFileInfo(tvs).isFile()) << s.journal().toStdString();
    QFile::remove(s.dialogues + QStringLiteral("/journal.txt"));
    const QString copie = s.dir.path() + QStringLiteral("/copie.crf");
    Ecrit(s.dialogues + QStringLiteral("/reponses.txt"), copie.toUtf8() + "\n");
    QProcess p;
    s.lance(p, {tvs});
    ASSERT_TRUE(p.waitForStarted());
    const QString id = fenetre();
    ASSERT_FALSE(id.isEmpty());
    verdict(QColor(0, 255, 0), QStringLiteral("visualiseur-signe-par-TAVSignature"));
    clique(id, kEnregistrerX, kBoutonsY);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_TRUE(s.journal().contains(QString::fromUtf8("\tFeuille de soins.crf"))) << s.journal().toStdString();
    EXPECT_EQ(Lit(copie), document());
}

// The size the suite can carry: one byte over, the signer refuses before
// the card is asked and writes nothing; at the limit, the document signs
// and the viewer shows it valid and hands it out whole.
TEST(Processus, TailleLimiteDeLaSuite)
{
    Scene s;
    const Signataire signataire(s);
    const qint64 max = commun::Tvs_Document_Max();
    const QString gros = s.dir.path() + QStringLiteral("/gros.pdf");
    const QString juste = s.dir.path() + QStringLiteral("/juste.pdf");
    for (const auto& [chemin, taille] : {std::pair{gros, max + 1}, std::pair{juste, max}}) {
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(taille));
    }
    EXPECT_EQ(signataire.signe(s, gros, false), 1);
    EXPECT_TRUE(s.journal().startsWith(QStringLiteral("MESSAGE\tFichier trop volumineux : "))) << s.journal().toStdString();
    EXPECT_TRUE(Lit(signataire.appelsCarte).isEmpty()) << Lit(signataire.appelsCarte).constData();
    EXPECT_FALSE(QFileInfo::exists(s.dir.path() + QStringLiteral("/gros.tvs")));
    QFile::remove(s.dialogues + QStringLiteral("/journal.txt"));

    EXPECT_EQ(signataire.signe(s, juste, true, 300000), 0) << s.journal().toStdString();
    const QString tvs = s.dir.path() + QStringLiteral("/juste.tvs");
    ASSERT_TRUE(QFileInfo(tvs).isFile()) << s.journal().toStdString();
    QProcess p;
    s.lance(p, {tvs});
    ASSERT_TRUE(p.waitForStarted());
    const QString id = fenetre();
    ASSERT_FALSE(id.isEmpty());
    // The verification has ended once its working folder is gone.
    const QString temp = s.prog + QStringLiteral("@Temp/");
    const QString run = QString::number(p.processId()) + QStringLiteral("-*");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !QDir(temp).entryList({run}, QDir::Dirs).isEmpty()
            && QDir(temp).entryList({run + QStringLiteral(".travail")}, QDir::Dirs).isEmpty();
    }, 600000));
    const QImage image = verdict(QColor(0, 255, 0), QStringLiteral("visualiseur-taille-limite"));
    EXPECT_GT(pixels(image, QColor(0, 255, 0)), 1500) << s.journal().toStdString();
    clique(id, kVisualiserX, kBoutonsY);
    ASSERT_TRUE(p.waitForFinished(60000));
    QString ouvert;
    (void)QTest::qWaitFor([&] { return !(ouvert = QString::fromUtf8(Lit(s.ouvertures)).trimmed()).isEmpty(); }, 10000);
    EXPECT_EQ(QFileInfo(QUrl(ouvert).toLocalFile()).size(), max) << ouvert.toStdString();
}

TEST(Processus, AltereEnRouge)
{
    Scene s;
    const Smime sm = Smime_Ouvre(Signe(s.dir.path() + QStringLiteral("/t"), Message_Signataire({{"a.txt", "bonjour le monde"}}),
                                       s.carte.certificat, s.carte.cle));
    Tvs_Ecrit(s.tvs, Contenu_Altere(Smime_Ferme(sm), "Ym9uam91ciBsZSBtb25kZQ"));
    QProcess p;
    s.lance(p, {s.tvs});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_FALSE(fenetre().isEmpty());
    const QImage image = verdict(QColor(255, 0, 0), QStringLiteral("visualiseur-invalide"));
    EXPECT_EQ(pixels(image, QColor(0, 255, 0)), 0);
    p.terminate();
    p.waitForFinished(5000);
}

// A valid file with nothing to hand out, and one that two signed: the green
// verdict, and a message that says what the names alone do not.
TEST(Processus, ValideSansDocumentEtDeuxSignataires)
{
    Scene s;
    const QString d = s.dir.path();
    const Cle tiers = Certificat_Fabrique(d + QStringLiteral("/tiers"), QStringLiteral("tiers"),
                                          {s.carte.autorite, s.carte.autoriteCle}, QStringLiteral("/C=FR/SN=MARTIN/GN=PAUL"));
    const QByteArray message = Message_Signataire({{"rapport.pdf", document()}});
    // A NUL in the content's headers ends what is read of it (signed as
    // binary, so that openssl keeps it).
    const QByteArray nul = QByteArray(message).replace("MIME-Version: 1.0\r\n",
                                                       QByteArray("MIME-Version: 1.0\r\nX-Note: a\0b\r\n", 32));
    const struct {
        const char* quoi;
        QByteArray smime;
        QString avis;
        bool document;
    } cas[] = {
        {"sans-document",
         Signe(d + QStringLiteral("/s-nul"), nul, s.carte.certificat, s.carte.cle, {}, {QStringLiteral("-binary")}),
         QString::fromUtf8(visualiseur::kSansDocument), false},
        {"deux-signataires",
         Signe(d + QStringLiteral("/s-deux"), message, s.carte.certificat, s.carte.cle, {},
               {QStringLiteral("-signer"), tiers.certificat, QStringLiteral("-inkey"), tiers.cle}),
         visualiseur::Texte_Signataires(2), true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        QFile::remove(s.dialogues + QStringLiteral("/journal.txt"));
        Tvs_Ecrit(s.tvs, c.smime);
        QProcess p;
        s.lance(p, {s.tvs});
        ASSERT_TRUE(p.waitForStarted());
        const QString id = fenetre();
        ASSERT_FALSE(id.isEmpty());
        verdict(QColor(0, 255, 0), QStringLiteral("visualiseur-") + QLatin1String(c.quoi));
        const QString attendu = QStringLiteral("MESSAGE\t") + c.avis + QLatin1Char('\n');
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.journal().contains(attendu); }, 30000)) << s.journal().toStdString();
        clique(id, kVisualiserX, kBoutonsY);
        if (c.document) {
            // The document is still handed out.
            EXPECT_TRUE(p.waitForFinished(20000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !Lit(s.ouvertures).isEmpty(); }, 10000));
        } else {
            // Nothing to open: the button takes no click and the viewer stays.
            EXPECT_FALSE(p.waitForFinished(2000));
            EXPECT_TRUE(Lit(s.ouvertures).isEmpty());
            p.terminate();
            ASSERT_TRUE(p.waitForFinished(20000));
        }
        QFile::remove(s.ouvertures);
    }
}

TEST(Processus, SansArgumentEtRefus)
{
    Scene s;
    // Without a file the viewer shows no dialog, ends by itself with 0 and leaves its desktop
    // entry under XDG_DATA_HOME.
    Resultat r = Lance(s.prog + QStringLiteral("TAVVisualiseur"), {}, s.env, 20000);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(s.journal().isEmpty());
    EXPECT_TRUE(QFileInfo(s.env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/applications/tav-visualiseur.desktop")).isFile());
    // The name has to end in .tvs: having it in the middle is refused. The file is never created,
    // and the refusal still exits with 0.
    r = Lance(s.prog + QStringLiteral("TAVVisualiseur"), {s.dir.path() + QStringLiteral("/doc.tvs.bak")}, s.env, 20000);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.journal(), QString::fromUtf8("MESSAGE\t    Ce Fichier n'est pas un fichier TAV-Signature ...    \n"));
}

TEST(Processus, DeuxVisualiseursEnsemble)
{
    Scene s;
    const QString autre = s.dir.path() + QStringLiteral("/autre.tvs");
    Tvs_Ecrit(autre, Signe(s.dir.path() + QStringLiteral("/s2"), Message_Signataire({{"rapport.pdf", "l'autre rapport"}}),
                           s.carte.certificat, s.carte.cle));
    QProcess a, b;
    s.lance(a, {s.tvs});
    s.lance(b, {autre});
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
    auto doc = [&](const QProcess& p) {
        const QStringList runs = QDir(s.prog + QStringLiteral("@Temp")).entryList({QString::number(p.processId()) + "-*"}, QDir::Dirs);
        return runs.size() == 1 ? Lit(s.prog + QStringLiteral("@Temp/") + runs.at(0) + QStringLiteral("/rapport.pdf")) : QByteArray();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !doc(a).isEmpty() && !doc(b).isEmpty(); }, 30000));
    EXPECT_EQ(doc(a), document());
    EXPECT_EQ(doc(b), "l'autre rapport");
    for (QProcess* p : {&a, &b}) {
        p->terminate();
        p->waitForFinished(5000);
    }
}

// @Temp as a careless user may leave it: a link to a folder of theirs, a
// file, or a real folder holding a folder of theirs and what a killed viewer
// left. Only the killed viewer's folders go; every canary stays.
TEST(Processus, TempSansRienDAutrui)
{
    Scene s;
    const QString temp = s.prog + QStringLiteral("@Temp");
    const QString dehors = s.dir.path() + QStringLiteral("/Documents/");
    Ecrit(dehors + QStringLiteral("canari.txt"), "dehors");
    Ecrit(dehors + QStringLiteral("Photos/canari.txt"), "dehors");
    const auto dehorsIntact = [&] {
        EXPECT_EQ(Lit(dehors + QStringLiteral("canari.txt")), "dehors");
        EXPECT_EQ(Lit(dehors + QStringLiteral("Photos/canari.txt")), "dehors");
        EXPECT_EQ(QDir(dehors).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    };
    const QString refus = QStringLiteral("MESSAGE\t") + commun::Texte_Dossier_Refuse(QLatin1String(commun::Dossier_Temp));

    // A link to the user's folder: refused, the verdict made all the same in
    // a private folder, whose document the desktop then gets.
    ASSERT_TRUE(QFile::link(dehors, temp));
    {
        QProcess p;
        s.lance(p, {s.tvs});
        ASSERT_TRUE(p.waitForStarted());
        const QString id = fenetre();
        ASSERT_FALSE(id.isEmpty());
        EXPECT_GT(pixels(verdict(QColor(0, 255, 0), QStringLiteral("visualiseur-temp-lien")), QColor(0, 255, 0)), 1500);
        clique(id, kVisualiserX, kBoutonsY);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0);
    }
    EXPECT_TRUE(s.journal().contains(refus)) << s.journal().toStdString();
    QString ouvert;
    (void)QTest::qWaitFor([&] { return !(ouvert = QString::fromUtf8(Lit(s.ouvertures)).trimmed()).isEmpty(); }, 10000);
    const QString chemin = QUrl(ouvert).toLocalFile();
    EXPECT_FALSE(chemin.startsWith(s.prog)) << chemin.toStdString();
    EXPECT_FALSE(chemin.startsWith(dehors)) << chemin.toStdString();
    EXPECT_EQ(Lit(chemin), document());
    EXPECT_TRUE(QFileInfo(temp).isSymLink());
    dehorsIntact();

    // A file: refused and kept.
    QFile::remove(temp);
    Ecrit(temp, "le fichier @Temp");
    QFile::remove(s.dialogues + QStringLiteral("/journal.txt"));
    ASSERT_NO_FATAL_FAILURE(valideVuPuisArrete(s, QStringLiteral("visualiseur-temp-fichier")));
    EXPECT_TRUE(s.journal().contains(refus)) << s.journal().toStdString();
    EXPECT_EQ(Lit(temp), "le fichier @Temp");

    // A real folder: the user's folder in it, and a viewer killed while it
    // showed its document, with a link to the user's folder put in its own.
    QFile::remove(temp);
    Ecrit(temp + QStringLiteral("/Mes documents/canari.txt"), "le mien");
    Ecrit(temp + QStringLiteral("/note.txt"), "le mien");
    QString tue;
    {
        QProcess p;
        s.lance(p, {s.tvs});
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QStringList runs = QDir(temp).entryList({QString::number(p.processId()) + QStringLiteral("-*")}, QDir::Dirs);
            for (const QString& r : runs) {
                if (!r.contains(QLatin1Char('.')) && QFileInfo(temp + '/' + r + QStringLiteral("/rapport.pdf")).isFile())
                    tue = r;
            }
            return !tue.isEmpty();
        }, 30000));
        p.kill();
        ASSERT_TRUE(p.waitForFinished(20000));
    }
    ASSERT_TRUE(QFile::link(dehors, temp + '/' + tue + QStringLiteral("/lien")));
    ASSERT_TRUE(QFileInfo::exists(temp + '/' + tue + QStringLiteral(".verrou")));
    ASSERT_NO_FATAL_FAILURE(valideVuPuisArrete(s, QStringLiteral("visualiseur-temp-restes")));
    for (const QString& parti : {tue, tue + QStringLiteral(".travail"), tue + QStringLiteral(".verrou")})
        EXPECT_FALSE(QFileInfo::exists(temp + '/' + parti)) << parti.toStdString();
    EXPECT_EQ(Lit(temp + QStringLiteral("/Mes documents/canari.txt")), "le mien");
    EXPECT_EQ(Lit(temp + QStringLiteral("/note.txt")), "le mien");
    dehorsIntact();
}

// With @Temp refused each run works in a private folder of the temporary
// folder. A run whose document went to the desktop leaves it there for the
// desktop to read, a killed run leaves its own: the next start removes
// both. A run ended by the system's signals or by "Enregistrer Fichier"
// leaves nothing.
TEST(Processus, DossiersPrivesDesLancementsFinis)
{
    Scene s;
    const QString dehors = s.dir.path() + QStringLiteral("/Documents/");
    Ecrit(dehors + QStringLiteral("canari.txt"), "dehors");
    ASSERT_TRUE(QFile::link(dehors, s.prog + QStringLiteral("@Temp")));
    const QString tmp = s.dir.path() + QStringLiteral("/tmp/");
    const QString prefixe = QLatin1String(visualiseur::kPrefixePrive) + QLatin1Char('-');
    const auto prives = [&] {
        return QDir(tmp).entryList({prefixe + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    // The run's document once its verification is over.
    const auto documentDe = [&](const QProcess& p) {
        const QString pid = QString::number(p.processId());
        for (const QString& d : QDir(tmp).entryList({prefixe + pid + QStringLiteral("-*")}, QDir::Dirs)) {
            const QString run = tmp + d + '/' + pid;
            if (QFileInfo(run + QStringLiteral("/rapport.pdf")).isFile() && !QFileInfo::exists(run + QStringLiteral(".travail")))
                return run + QStringLiteral("/rapport.pdf");
        }
        return QString();
    };
    const auto lanceJusquAuDocument = [&](QProcess& p) {
        s.lance(p, {s.tvs});
        EXPECT_TRUE(p.waitForStarted());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !documentDe(p).isEmpty(); }, 60000)) << s.journal().toStdString();
    };

    // Two runs side by side: one is killed, then the other hands its
    // document to the desktop.
    QString remis, tue;
    {
        QProcess a, b;
        lanceJusquAuDocument(a);
        const QString id = fenetre();
        ASSERT_FALSE(id.isEmpty());
        verdict(QColor(0, 255, 0), QStringLiteral("visualiseur-prive-remis"));
        remis = documentDe(a);
        lanceJusquAuDocument(b);
        tue = documentDe(b);
        b.kill();
        ASSERT_TRUE(b.waitForFinished(20000));
        clique(id, kVisualiserX, kBoutonsY);
        ASSERT_TRUE(a.waitForFinished(20000));
    }
    EXPECT_EQ(Lit(remis), document());
    EXPECT_EQ(Lit(tue), document());
    EXPECT_EQ(prives().size(), 2) << prives().join(' ').toStdString();

    // Each signal once the document is out; SIGTERM also as soon as the
    // run's folder is made, the verification to come or under way.
    const struct {
        int signal;
        bool tot;
    } fins[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGTERM, true}};
    for (const auto& fin : fins) {
        SCOPED_TRACE(fin.signal);
        SCOPED_TRACE(fin.tot);
        QProcess p;
        if (fin.tot) {
            s.lance(p, {s.tvs});
            ASSERT_TRUE(p.waitForStarted());
            const QString pid = QString::number(p.processId());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(tmp).entryList({prefixe + pid + QStringLiteral("-*")}, QDir::Dirs).isEmpty(); }, 30000));
        } else {
            lanceJusquAuDocument(p);
        }
        EXPECT_FALSE(QFileInfo::exists(remis));
        EXPECT_FALSE(QFileInfo::exists(tue));
        EXPECT_EQ(prives().size(), 1) << prives().join(' ').toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), fin.signal), 0);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(prives().isEmpty()) << prives().join(' ').toStdString();
    }

    const QString copie = s.dir.path() + QStringLiteral("/copie.pdf");
    // The first answer is the refusal message's.
    Ecrit(s.dialogues + QStringLiteral("/reponses.txt"), "OK\n" + copie.toUtf8() + "\n");
    {
        QProcess p;
        lanceJusquAuDocument(p);
        const QString id = fenetre();
        ASSERT_FALSE(id.isEmpty());
        verdict(QColor(0, 255, 0), QStringLiteral("visualiseur-prive-enregistre"));
        clique(id, kEnregistrerX, kBoutonsY);
        ASSERT_TRUE(p.waitForFinished(20000));
    }
    EXPECT_EQ(Lit(copie), document());
    EXPECT_TRUE(prives().isEmpty()) << prives().join(' ').toStdString();
    EXPECT_EQ(QDir(dehors).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"canari.txt"});
    EXPECT_EQ(s.journal().count(commun::Texte_Dossier_Refuse(QLatin1String(commun::Dossier_Temp))), 7) << s.journal().toStdString();
}

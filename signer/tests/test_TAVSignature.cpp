// TAVSignature as a user runs it: the real program in a real window (under
// Xvfb), the test card, the code typed on the keyboard with xdotool.
#include "Ecran.h"
#include "Fichiers.h"
#include "MedOutil.h"
#include "Message.h"
#include "TAVSignature1.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <mutex>
#include <set>
#include <thread>

namespace {

const QString kNonAccessible = QString::fromUtf8("    Signature CPS non accessible ...    ");

// Watches the processes under one process: their command lines and
// environments, sampled every few milliseconds.
class Sonde {
public:
    // The watch begins as soon as the object is built and covers the descendants of racine, but
    // not that process itself.
    explicit Sonde(long racine)
        : m_racine(racine)
        , m_fil([this] { boucle(); })
    {
    }
    ~Sonde() { arrete(); }
    // Must be called before vus is read: once the thread has been joined nothing else writes to
    // the set, so the reader needs no lock. A second call, such as the destructor's, finds no
    // thread to join and does nothing.
    void arrete()
    {
        m_fin = true;
        if (m_fil.joinable())
            m_fil.join();
    }
    // Every command line and environment seen, one text per process state.
    std::set<QByteArray> vus;

private:
    // Plain system calls: the probe must be quick enough to see a child
    // that lives a few tens of milliseconds.
    static QByteArray lit(const char* chemin)
    {
        // A process may end between the listing of /proc and this reading; the file cannot be
        // opened then and the result is empty, which the callers accept.
        QByteArray r;
        const int fd = ::open(chemin, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return r;
        char tampon[8192];
        ssize_t n;
        // Read until the end, because files in /proc do not announce their size and an environment
        // can be longer than the buffer.
        while ((n = ::read(fd, tampon, sizeof tampon)) > 0)
            r.append(tampon, n);
        ::close(fd);
        return r;
    }
    static long parent(long pid)
    {
        char chemin[64];
        std::snprintf(chemin, sizeof chemin, "/proc/%ld/stat", pid);
        const QByteArray stat = lit(chemin);
        // The command name stands in parentheses and may itself contain blanks or parentheses, so
        // the last ')' is the only sure mark. After it come a blank, the state letter and a blank,
        // hence the 4: in "812 (openssl) S 790 1" the reading starts at 790, the parent.
        const qsizetype fin = stat.lastIndexOf(')');
        if (fin < 0 || fin + 4 >= stat.size())
            return -1;
        return std::strtol(stat.constData() + fin + 4, nullptr, 10);
    }
    void boucle()
    {
        // Keeps the parent of each process from one round to the next, so that stat is read once
        // per process and a round stays short. Each round builds a new map, from which the
        // processes that have ended drop out.
        std::map<long, long> parents;
        while (!m_fin) {
            std::map<long, long> actuels;
            if (DIR* d = ::opendir("/proc")) {
                while (const dirent* e = ::readdir(d)) {
                    char* fin = nullptr;
                    const long pid = std::strtol(e->d_name, &fin, 10);
                    // The other entries of /proc are not processes: a name must be a positive
                    // number down to its last character.
                    if (pid <= 0 || *fin)
                        continue;
                    auto it = parents.find(pid);
                    actuels[pid] = it != parents.end() ? it->second : parent(pid);
                }
                ::closedir(d);
            }
            parents.swap(actuels);
            for (const auto& [pid, pere] : parents) {
                long q = pid;
                // Climbs from parent to parent until the watched process is met. If 812 has parent
                // 790 and 790 has parent m_racine, two steps are enough. An unknown parent gives
                // -1 and ends the climb, and the limit of 20 ends it if remembered parents ever
                // formed a loop.
                for (int profondeur = 0; q > 1 && profondeur < 20 && q != m_racine; ++profondeur) {
                    auto it = parents.find(q);
                    q = it == parents.end() ? -1 : it->second;
                }
                if (q != m_racine || pid == m_racine)
                    continue;
                char chemin[64];
                std::snprintf(chemin, sizeof chemin, "/proc/%ld/cmdline", pid);
                // Both texts are kept with their zero bytes, which separate the arguments and the
                // variables. As vus is a set, a process seen again unchanged adds nothing, while
                // one that has since executed another program adds a new entry.
                QByteArray texte = lit(chemin) + '\n';
                std::snprintf(chemin, sizeof chemin, "/proc/%ld/environ", pid);
                texte += lit(chemin);
                std::lock_guard<std::mutex> verrou(m_verrou);
                vus.insert(texte);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    long m_racine;
    std::atomic<bool> m_fin{false};
    std::mutex m_verrou;
    // Declared last on purpose: the thread starts during construction and at once uses the flag,
    // the mutex and the set, which must already exist.
    std::thread m_fil;
};

class TAVSignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        carte = new tavtest::Carte_Temporaire;
    }
    static void TearDownTestSuite()
    {
        delete carte;
    }
    void SetUp() override
    {
        P = tavtest::Copie_Dossier_Programme(dossier.filePath("P"));
        W = dossier.filePath("W") + "/";
        D = dossier.filePath("D") + "/";
        QDir().mkpath(W);
        QDir().mkpath(D);
        ASSERT_TRUE(QFile::copy(P + "CPSW32.DLL", W + "CPSW32.DLL"));
        tavtest::Ecrit(W + "CPSW32.ini", "");
        documents = dossier.filePath(QString::fromUtf8("Mes documents é à")) + "/";
        QDir().mkpath(documents);
        entree = documents + QString::fromUtf8("Feuille de soins.crf");
        for (int i = 0; i < 5000; ++i)
            contenu += char((i * 7919) >> 3);
        tavtest::Ecrit(entree, contenu);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("SOFTHSM2_CONF", carte->softhsm2Conf);
        env.insert("TAV_WINDOWS_DIR", W);
        env.insert("TAV_DIALOGUES", D);
        env.remove("OPENSSL_CONF");
    }

    // Starts the signer on these arguments; what the user does runs once
    // it is started; returns the exit code.
    int lance(const QStringList& arguments, const std::function<void(qint64)>& utilisateur = {})
    {
        QProcess p;
        p.setProgram(P + "TAVSignature");
        p.setArguments(arguments);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
        EXPECT_TRUE(p.waitForStarted(10000));
        if (utilisateur)
            utilisateur(p.processId());
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the signer did not end";
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    // Types the code into the code dialog and presses Enter.
    void tape(const QString& code, const QString& touche = "Return")
    {
        const QString dialogue = tavtest::Fenetre_Attendue("TAV-Signature - Question");
        ASSERT_FALSE(dialogue.isEmpty()) << "no code dialog";
        EXPECT_TRUE(tavtest::Fenetre_Visible("TAV-Signature Ver 3.0"));
        tavtest::Fenetre_Tape(dialogue, code, touche);
    }
    QStringList messages() const
    {
        return QString::fromUtf8(tavtest::Lit(D + "journal.txt")).split('\n', Qt::SkipEmptyParts);
    }
    QString tvs() const { return documents + "Feuille de soins.tvs"; }

    // The signed file's content, inflated and verified against the authority.
    QByteArray verifie()
    {
        const QString gonfle = dossier.filePath("gonfle.txt");
        const QString contenuSigne = dossier.filePath("contenu.txt");
        // openssl cannot read the compressed file, so it is first inflated. The verification then
        // checks both the signature and the certificate's chain up to the test authority, and
        // writes out the content that was signed.
        commun::Fichier_Decompresse(tvs(), gonfle);
        const tavtest::Resultat r = tavtest::Lance(
            "/usr/bin/openssl", {"smime", "-verify", "-CAfile", carte->autorite, "-in", gonfle, "-out", contenuSigne});
        EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
        return tavtest::Lit(contenuSigne);
    }

    static tavtest::Carte_Temporaire* carte;
    QTemporaryDir dossier;
    QString P, W, D, documents, entree;
    QByteArray contenu;
    QProcessEnvironment env;
};
tavtest::Carte_Temporaire* TAVSignatureTest::carte = nullptr;

} // namespace

TEST_F(TAVSignatureTest, SignatureDansUneVraieFenetre)
{
    // A French locale would give French day and month names if the date were formatted with it.
    // The time zone is half an hour off the full hours, which a conversion to whole hours would
    // get wrong.
    env.insert("LC_ALL", "fr_FR.UTF-8");
    env.insert("LANG", "fr_FR.UTF-8");
    env.insert("TZ", "America/St_Johns");
    EXPECT_EQ(lance({entree}, [&](qint64) { tape("1234"); }), 0);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    const QByteArray tvsOctets = tavtest::Lit(tvs());
    ASSERT_FALSE(tvsOctets.isEmpty());
    EXPECT_EQ(tvsOctets.left(2), QByteArray("\x78\x01"));

    // The signed content is the message, but for its Date line.
    const QByteArray signe = verifie();
    QBuffer attendu;
    attendu.open(QIODevice::WriteOnly);
    // The expected message is built in the test process by the program's own function from the
    // same document. Its date is that of the test, which is why that line is treated apart.
    signature::Message_Ecrit(attendu, QString(), {entree}, QDateTime::currentDateTime());
    QList<QByteArray> l1 = signe.split('\n'), l2 = attendu.data().split('\n');
    // Stops the test here if the lengths differ, before the lines are compared one by one.
    ASSERT_EQ(l1.size(), l2.size());
    // English names and the local offset, whatever the locale.
    EXPECT_TRUE(QRegularExpression("^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [1-9][0-9]? "
                                   "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) 20[0-9]{2} "
                                   "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9]{4}\r$")
                    .match(QString::fromLatin1(l1.at(2))).hasMatch())
        << l1.at(2).toStdString();
    // Newfoundland is at -0330 in winter and at -0230 in summer, so either is right depending on
    // the day of the test.
    EXPECT_TRUE(l1.at(2).endsWith("-0330\r") || l1.at(2).endsWith("-0230\r")) << l1.at(2).toStdString();
    // The Date line has been checked by its form, so it is made equal here and the comparison
    // covers all the other lines.
    l1[2] = l2[2];
    EXPECT_EQ(l1, l2);
    EXPECT_TRUE(signe.contains("        filename=\"Feuille de soins.crf\"\r\n"));

    // Its attachment is the input's exact bytes.
    const qsizetype debut = signe.indexOf("\r\n\r\n", signe.indexOf("filename=")) + 4;
    const qsizetype fin = signe.indexOf("\r\n\r\n", debut);
    EXPECT_EQ(QByteArray::fromBase64(signe.mid(debut, fin - debut).replace("\r\n", "")), contenu);

    // Working files gone; the six support libraries installed.
    for (const char* f : {"in.txt", "cpsmsg.txt", "cpsmsgsign.tvs", "CpsmsgComp.tvs", "SigncertDER.cer",
                          "SigncertPEM.cer"})
        EXPECT_FALSE(QFileInfo::exists(P + f)) << f;
    for (const QString& n : signature::Bibliotheques_Support())
        EXPECT_TRUE(QFileInfo::exists(W + n)) << n.toStdString();
}

// A code with a blank, a quote and a backslash signs, and stands on no
// child's command line or environment, and in no file left behind.
TEST_F(TAVSignatureTest, LeCodeNeSeVoitNullePart)
{
    const QString code = QString::fromUtf8("7 3\"9\\5xq");
    const tavtest::Resultat r = tavtest::Lance(
        "/usr/bin/pkcs11-tool", {"--module", "/usr/lib/softhsm/libsofthsm2.so", "--token-label", "CPS", "--login",
                                 "--pin", "1234", "--change-pin", "--new-pin", code},
        env);
    ASSERT_EQ(r.code, 0) << r.erreurs.toStdString();
    struct Cleanup {
        QProcessEnvironment env;
        QString code;
        ~Cleanup()
        {
            tavtest::Lance("/usr/bin/pkcs11-tool", {"--module", "/usr/lib/softhsm/libsofthsm2.so", "--token-label",
                                                    "CPS", "--login", "--pin", code, "--change-pin", "--new-pin", "1234"},
                           env);
        }
    } remet{env, code};

    // Besides the probe, which may miss a child that lives a few
    // milliseconds on a loaded machine, every openssl child records its own
    // command line and environment: the tests' build of the console front.
    const QString essai = qEnvironmentVariable("TAV_OPENSSL_ESSAI");
    ASSERT_FALSE(essai.isEmpty());
    QFile::remove(P + "openssl");
    ASSERT_TRUE(QFile::copy(essai, P + "openssl"));
    const QString appels = dossier.filePath("appels");
    QDir().mkpath(appels);
    env.insert("TAV_ENREGISTREMENT", appels);

    std::unique_ptr<Sonde> sonde;
    EXPECT_EQ(lance({entree}, [&](qint64 pid) {
                  sonde = std::make_unique<Sonde>(pid);
                  tape(code);
              }),
              0);
    sonde->arrete();
    EXPECT_TRUE(QFileInfo::exists(tvs()));
    bool smimeVu = false;
    const QByteArray octets = code.toUtf8();
    std::set<QByteArray> vus = sonde->vus;
    for (const QString& f : QDir(appels).entryList(QDir::Files)) {
        const QByteArray appel = tavtest::Lit(appels + "/" + f);
        smimeVu = smimeVu || appel.contains("\nsmime\n");
        vus.insert(appel);
    }
    for (const QByteArray& v : vus) {
        EXPECT_FALSE(v.contains(octets)) << QByteArray(v).replace(char(0), char(32)).toStdString();
        EXPECT_FALSE(v.contains("pass:")) << QByteArray(v).replace(char(0), char(32)).toStdString();
    }
    EXPECT_TRUE(smimeVu) << "no signing child recorded";
    for (const QString& racine : {P, W, D}) {
        QDirIterator it(racine, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            EXPECT_FALSE(tavtest::Lit(f).contains(octets)) << f.toStdString();
        }
    }
}

TEST_F(TAVSignatureTest, CasDEchecEnVraiProcessus)
{
    // The starts of pkcs11-tool and of the interactive openssl are watched.
    const QString enfants = dossier.filePath("enfants.txt");
    QFile::rename(P + "openssl", P + "openssl.reel");
    tavtest::Script_Ecrit(P + "openssl", "#!/bin/bash\necho \"openssl $#\" >> '" + QFile::encodeName(enfants)
                                             + "'\nexec \"$(dirname \"$0\")/openssl.reel\" \"$@\"\n");
    tavtest::Script_Ecrit(P + "pkcs11-tool", "#!/bin/bash\necho pkcs11-tool >> '" + QFile::encodeName(enfants)
                                                 + "'\nexec /usr/bin/pkcs11-tool \"$@\"\n");
    auto demarres = [&] { return QString::fromUtf8(tavtest::Lit(enfants)).split('\n', Qt::SkipEmptyParts); };

    struct Cas {
        const char* nom;
        QStringList arguments;
        QByteArray reglages;
        QString code;      // typed when the dialog shows; null: no dialog expected
        QString touche;
        QStringList messages;
        QStringList enfants;
        bool carte = true; // the card library asked
    };
    const QString nonTrouve = "MESSAGE\t" + QString::fromUtf8("    Fichier à signer non trouvé ...    ");
    // Names that the message's file list would split: the document would
    // be left out of what is signed.
    const QString retour = "MESSAGE\t" + QString::fromUtf8(
        "    Le nom de ce fichier ou de son dossier contient un retour à la ligne : il ne peut être signé ...    ");
    const QString lf = documents + "a\nb.txt", cr = documents + "a\rb.txt", dossierLf = documents + "d\ne/c.txt";
    for (const QString& f : {lf, cr, dossierLf})
        tavtest::Ecrit(f, "doc");
    const QString appels = dossier.filePath("appels-carte.txt");
    const Cas cas[] = {
        {"code faux", {entree}, "", "4321", "Return", {"MESSAGE\t" + kNonAccessible},
         {"pkcs11-tool", "openssl 9", "openssl 0"}},
        {"echap", {entree}, "", "1234", "Escape", {}, {"pkcs11-tool", "openssl 9"}},
        {"annuler", {entree}, "", "1234", "alt+u", {}, {"pkcs11-tool", "openssl 9"}},
        {"pas de carte", {entree}, "carte=absente\n", QString(), "", {}, {}},
        {"fichier absent", {documents + "absent.crf"}, "", QString(), "", {nonTrouve}, {}, false},
        {"dossier", {documents.chopped(1)}, "", QString(), "", {nonTrouve}, {}, false},
        // The document's path, not an option of the window system's.
        {"chemin comme une option", {"-reverse"}, "", QString(), "", {nonTrouve}, {}, false},
        {"sans argument", {}, "", QString(), "", {}, {}, false},
        {"nom avec LF", {lf}, "", QString(), "", {retour}, {}, false},
        {"nom avec CR", {cr}, "", QString(), "", {retour}, {}, false},
        {"dossier avec LF", {dossierLf}, "", QString(), "", {retour}, {}, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        QFile::remove(enfants);
        QFile::remove(D + "journal.txt");
        QFile::remove(appels);
        tavtest::Ecrit(W + "CPSW32.ini", c.reglages + "journal=" + QFile::encodeName(appels) + "\n");
        const int code = lance(c.arguments, [&](qint64) {
            if (!c.code.isNull())
                tape(c.code, c.touche);
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(demarres(), c.enfants);
        EXPECT_EQ(QFileInfo::exists(appels), c.carte);
        EXPECT_FALSE(QFileInfo::exists(tvs()));
        for (const QString& f : {lf, cr, dossierLf})
            EXPECT_FALSE(QFileInfo::exists(commun::Nom_Tvs(f)));
        for (const char* f : {"in.txt", "cpsmsg.txt", "cpsmsgsign.tvs", "CpsmsgComp.tvs", "SigncertDER.cer"})
            EXPECT_FALSE(QFileInfo::exists(P + f)) << f;
    }
}

// The user closes the main window during a run, as a window manager asks
// it: SigncertPEM.cer goes at once, the run carries on to its end (the code
// dialog after it closes at once, as if no code had been entered), and the
// program ends by itself when the run returns.
TEST_F(TAVSignatureTest, FenetreFermeePendantUneSignature)
{
    const QString enfants = dossier.filePath("enfants.txt");
    const QString marque = dossier.filePath("attente");
    const QByteArray m = QFile::encodeName(marque);
    const QByteArray der = QFile::encodeName(carte->dossier + "card.der");
    // The tests' build of the signer, whose wait for the certificate is as
    // long as its wait for openssl's prompt: the test holds pkcs11-tool while
    // it acts on the window, and no loaded machine makes the run give up first.
    const QString essai = qEnvironmentVariable("TAV_SIGNATURE_ESSAI");
    ASSERT_FALSE(essai.isEmpty());
    QFile::remove(P + "TAVSignature");
    ASSERT_TRUE(QFile::copy(essai, P + "TAVSignature"));
    QFile::rename(P + "openssl", P + "openssl.reel");
    QFile::remove(P + "pkcs11-tool");
    auto faux = [&](const QString& nom, const QByteArray& script) {
        const QByteArray trace = nom == "openssl" ? "echo \"openssl $#\"" : "echo " + nom.toLatin1();
        tavtest::Script_Ecrit(P + nom, "#!/bin/bash\n" + trace + " >> '" + QFile::encodeName(enfants) + "'\n" + script);
    };
    const QByteArray consoleReelle = "exec \"$(dirname \"$0\")/openssl.reel\" \"$@\"\n";
    // The fake child goes on once the test has seen the window closed.
    const QString va = dossier.filePath("va");
    const QByteArray suite = tavtest::Script_Attend(va);
    struct Cas {
        const char* nom;
        QByteArray pkcs11, openssl;
        QString code; // typed in the dialog; null: no dialog to answer
        QStringList messages, enfants;
        bool pemAvant;
    };
    const Cas cas[] = {
        {"attente du certificat", "touch '" + m + "'\n" + suite + "cp '" + der + "' SigncertDER.cer\n", consoleReelle,
         QString(), {}, {"pkcs11-tool", "openssl 9"}, false},
        {"chargement du moteur", "exec /usr/bin/pkcs11-tool \"$@\"\n",
         "if [ $# -gt 0 ]; then " + consoleReelle + "fi\n"
         "printf 'OpenSSL> '; read -r l; touch '" + m + "'\n" + suite +
         "printf '[ available ]\\nOpenSSL> '; read -r l; printf 'OpenSSL> '; sleep 5\n",
         "1234", {"MESSAGE\t" + kNonAccessible}, {"pkcs11-tool", "openssl 9", "openssl 0"}, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        QFile::remove(enfants);
        QFile::remove(marque);
        QFile::remove(va);
        QFile::remove(D + "journal.txt");
        faux("pkcs11-tool", c.pkcs11);
        faux("openssl", c.openssl);
        bool pemAvant = false, pemApres = true, enVieApres = false;
        const int code = lance({entree}, [&](qint64 pid) {
            // The child goes on however this part ends.
            const auto libere = qScopeGuard([&] { tavtest::Ecrit(va, ""); });
            if (!c.code.isNull())
                tape(c.code);
            QElapsedTimer t;
            t.start();
            while (!QFileInfo::exists(marque) && t.elapsed() < 20000)
                QThread::msleep(20);
            // Bounds, not pauses: each wait ends as soon as what it waits
            // for is there, however loaded the machine.
            const QString fenetre = tavtest::Fenetre_Attendue("TAV-Signature Ver 3.0", 30000);
            ASSERT_FALSE(fenetre.isEmpty());
            pemAvant = QFileInfo::exists(P + "SigncertPEM.cer");
            ASSERT_TRUE(tavtest::Fermeture_Demandee(fenetre));
            t.restart();
            // The run's own deletion comes only after the child goes on.
            while (QFileInfo::exists(P + "SigncertPEM.cer") && t.elapsed() < 30000)
                QThread::msleep(10);
            pemApres = QFileInfo::exists(P + "SigncertPEM.cer");
            EXPECT_TRUE(tavtest::Fenetre_Disparue("TAV-Signature Ver 3.0", 10000)) << "the window stays";
            enVieApres = ::kill(pid_t(pid), 0) == 0; // the run carries on
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(pemAvant, c.pemAvant);
        EXPECT_FALSE(pemApres);
        EXPECT_TRUE(enVieApres);
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(QString::fromUtf8(tavtest::Lit(enfants)).split('\n', Qt::SkipEmptyParts), c.enfants);
        EXPECT_FALSE(QFileInfo::exists(tvs()));
        for (const char* f : {"in.txt", "cpsmsg.txt", "cpsmsgsign.tvs", "CpsmsgComp.tvs", "SigncertDER.cer",
                              "SigncertPEM.cer"})
            EXPECT_FALSE(QFileInfo::exists(P + f)) << f;
    }
}

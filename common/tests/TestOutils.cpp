/*
 * Gives tests an isolated world to run the programs in: a copied program folder, scripted dialog
 * answers, a generated card, a private print server and special files. Lance is the base of it:
 * the folder copy, the card, openssl and the CUPS tools all run through it as child processes, and
 * their helpers turn a bad exit code into a gtest failure. Programme_Copie and Repondeur change
 * process-wide state for as long as they live, so two of the same kind must not overlap.
 * Imprimante instead keeps its server as a child process and reaches it through CUPS_SERVER.
 */
#include "TestOutils.h"

#include "Plateforme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavtest {

// Read from the environment at each call; an unset variable gives an empty text, and the paths
// built on it then start at "/".
QString Dossier_Source()
{
    return qEnvironmentVariable("TAV_SOURCE_DIR");
}

QString Dossier_Tav()
{
    return qEnvironmentVariable("TAV_DIR");
}

QString Copie_Dossier_Programme(const QString& dest)
{
    QDir().mkpath(dest);
    // The trailing "/." makes cp copy what the folder holds, hidden files included, into dest, not
    // the folder itself as a subfolder.
    const Resultat r = Lance(QStringLiteral("/bin/cp"),
                             {QStringLiteral("-a"), QStringLiteral("--"), Dossier_Tav() + QStringLiteral("/."), dest});
    EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
    // absolutePath drops a trailing slash except for the root folder, which is why the end is
    // tested before one is added.
    QString d = QDir(dest).absolutePath();
    if (!d.endsWith('/'))
        d += '/';
    // The Vitale card the demo puts in the reader is no test's: each test
    // that wants one writes its own settings.
    QFile::remove(d + QStringLiteral("@Api/api_lec.ini"));
    return d;
}

Programme_Copie::Programme_Copie(const QString& dossier)
{
    // The temporary folder exists even when another one is given; it then just stays empty.
    QString r = dossier.isEmpty() ? m_temporaire.path() : QDir(dossier).absolutePath();
    racine = r.endsWith('/') ? r : r + '/';
    P = Copie_Dossier_Programme(racine + QStringLiteral("TAV"));
    donnees = racine + QStringLiteral("data");
    config = racine + QStringLiteral("config");
    // Presence is recorded apart from the value, because qgetenv returns an empty array both for
    // an unset variable and for an empty one. This must come before the qputenv calls below, which
    // overwrite what is saved.
    m_avaitDonnees = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_avaitConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_donnees = qgetenv("XDG_DATA_HOME");
    m_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(donnees));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    commun::Repertoire_Programme_Fixe(P);
}

Programme_Copie::~Programme_Copie()
{
    // Runs before the members are destroyed, so the program folder and the variables are given
    // back before the temporary folder disappears.
    commun::Repertoire_Programme_Fixe(QString());
    auto remet = [](const char* nom, bool avait, const QByteArray& valeur) {
        if (avait)
            qputenv(nom, valeur);
        else
            qunsetenv(nom);
    };
    remet("XDG_DATA_HOME", m_avaitDonnees, m_donnees);
    remet("XDG_CONFIG_HOME", m_avaitConfig, m_config);
}

QProcessEnvironment Programme_Copie::env() const
{
    // Built from the current environment at the time of the call, so variables set with qputenv
    // since the copy was made are included.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_DATA_HOME"), donnees);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    return e;
}

Repondeur::Repondeur()
{
    // The lambda holds this object's address, which is why the class cannot be copied and why the
    // destructor must take the answerer away.
    commun::Repondeur_Fixe([this](const commun::Demande& d) {
        // A modal window is not logged in demandes and uses up no answer; the fenetre callback
        // acts on the dialog itself.
        if (d.genre == commun::Demande::Fenetre) {
            if (fenetre && d.fenetre)
                fenetre(*d.fenetre);
            return QString();
        }
        // Logged before repond is called, so the callback already finds the current request last
        // in demandes.
        demandes.append(d);
        if (repond)
            return repond(d);
        // Answers are consumed in order: with {"a", "b"} the third request gets "". When repond is
        // set, reponses is left untouched.
        return reponses.isEmpty() ? QString() : reponses.takeFirst();
    });
}

Repondeur::~Repondeur()
{
    commun::Repondeur_Fixe(nullptr);
}

QStringList Repondeur::textes() const
{
    QStringList l;
    for (const commun::Demande& d : demandes)
        l << d.texte;
    return l;
}

QList<commun::Demande> Repondeur::de(commun::Demande::Genre genre) const
{
    QList<commun::Demande> l;
    for (const commun::Demande& d : demandes)
        if (d.genre == genre)
            l << d;
    return l;
}

Carte Fabrique_Carte(const QString& dossier)
{
    // The paths below are only composed, not checked: after a failed script the card is returned
    // all the same and its files may be absent.
    const Resultat r = Lance(Dossier_Source() + QStringLiteral("/scripts/make-test-card"), {dossier});
    EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
    Carte c;
    c.dossier = QDir(dossier).absolutePath() + '/';
    c.softhsm2Conf = c.dossier + QStringLiteral("softhsm2.conf");
    c.autorite = c.dossier + QStringLiteral("ca.pem");
    c.autoriteCle = c.dossier + QStringLiteral("ca.key");
    c.certificat = c.dossier + QStringLiteral("card.pem");
    c.cle = c.dossier + QStringLiteral("card.key");
    return c;
}

void Autorite_Installe(const QString& dossierProgramme, const QString& certificat)
{
    const QString crlca = QDir(dossierProgramme).filePath(QStringLiteral("@CRLCA"));
    QDir().mkpath(crlca);
    // The hash of the full path keeps apart certificates that share a file name, such as the
    // ca.pem of two cards. Installing the same path again yields the same name.
    const QString nom = crlca + '/' + QFileInfo(certificat).completeBaseName() + QStringLiteral("-") +
                        QString::number(qHash(certificat)) + QStringLiteral(".pem");
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(nom);
    EXPECT_TRUE(QFile::copy(certificat, nom));
    // openssl finds authorities in a folder through links named after the subject's hash; without
    // this step the copied file would not be found there.
    const Resultat r = Lance(QStringLiteral("/usr/bin/openssl"), {QStringLiteral("rehash"), crlca});
    EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
}

QByteArray Openssl(const QStringList& arguments, const QString& dossier)
{
    // These variables could point openssl at another configuration or other trusted authorities,
    // and make the result depend on the machine that runs the test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* nom : {"OPENSSL_CONF", "SSL_CERT_FILE", "SSL_CERT_DIR"})
        env.remove(QString::fromLatin1(nom));
    const Resultat r = Lance(QStringLiteral("/usr/bin/openssl"), arguments, env, 60000, dossier);
    EXPECT_EQ(r.code, 0) << arguments.join(' ').toStdString() << "\n" << r.erreurs.toStdString();
    return r.sortie;
}

Resultat Lance(const QString& programme, const QStringList& arguments,
               const QProcessEnvironment& env, int delaiMs, const QString& dossier,
               const QByteArray& entree)
{
    // The code starts at -1 and is only replaced once the program has ended by itself, so both
    // early returns report -1.
    Resultat r;
    QProcess p;
    p.setProgram(programme);
    p.setArguments(arguments);
    p.setProcessEnvironment(env);
    if (!dossier.isEmpty())
        p.setWorkingDirectory(dossier);
    // Without input the child reads end of file at once, so a program that reads stdin cannot hang
    // the test.
    if (entree.isEmpty())
        p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(10000))
        return r;
    if (!entree.isEmpty()) {
        p.write(entree);
        // The channel closes after the pending bytes are written; a child that reads to the end of
        // its input would otherwise wait until the timeout.
        p.closeWriteChannel();
    }
    if (!p.waitForFinished(delaiMs)) {
        // Output produced before the kill is still collected, which helps to see where a stuck
        // program stopped.
        p.kill();
        p.waitForFinished(5000);
        r.sortie = p.readAllStandardOutput();
        r.erreurs = p.readAllStandardError();
        return r;
    }
    r.sortie = p.readAllStandardOutput();
    r.erreurs = p.readAllStandardError();
    // After a crash exitCode has no meaning, so -2 stands in for it.
    r.code = p.exitStatus() == QProcess::CrashExit ? -2 : p.exitCode();
    return r;
}

commun::Application& Application_Essai()
{
    // Qt keeps a reference to argc and uses argv for as long as the application lives, so these
    // must be static and not locals.
    static int argc = 1;
    static char nom[] = "test";
    static char* argv[] = {nom, nullptr};
    // Never destroyed: Qt's own objects may outlive the tests' statics.
    static commun::Application* application = new commun::Application(argc, argv);
    return *application;
}

// ------------------------------------------------------------ the printer

struct Imprimante::Serveur_Processus {
    // Wrapped here so that the header can do with a forward declaration and needs no QProcess.
    QProcess processus;
};

namespace {

const char Pilote_Pdf[] = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

// Runs a step of a CUPS tool until it succeeds or the time is up: the
// server answers once its socket is listening.
bool essaie_jusqua(const std::function<bool()>& essai, int delaiMs)
{
    // The time is looked at only after a failed try, so at least one try is made, and the last one
    // may run past delaiMs by its own length.
    QElapsedTimer t;
    t.start();
    while (!essai()) {
        if (t.elapsed() > delaiMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

Imprimante::Imprimante(const QString& dossier, const QString& papier)
    : m_dossier(QDir(dossier).absolutePath() + '/')
{
    // The one-letter name leaves as much as possible of the limited socket path length to the
    // folder.
    m_socket = m_dossier + QStringLiteral("s");
    m_sortie = m_dossier + QStringLiteral("sortie.pdf");
    // The kernel keeps socket paths under 108 bytes.
    EXPECT_LT(m_socket.toUtf8().size(), 108) << m_socket.toStdString();
    // A fresh server: nothing kept from one started here before.
    for (const char* d : {"conf", "spool", "cache", "state", "log"})
        QDir(m_dossier + QLatin1String(d)).removeRecursively();
    QFile::remove(m_sortie);
    // mkpath also creates the parents, so m_dossier and conf exist before the configuration is
    // written, and log before the server's output is sent there.
    for (const char* d : {"conf/ppd", "spool/tmp", "cache", "state", "log"})
        QDir().mkpath(m_dossier + QLatin1String(d));
    // Filters run as the spool user when the server runs as root: they
    // must reach their folders.
    QFile::setPermissions(m_dossier, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ExeGroup | QFileDevice::ExeOther);
    // With no authentication and an open policy, lpadmin and lp work without a password.
    // FileDevice lets a queue print to a file, which the queues of File_Ajoute depend on.
    const QByteArray d = m_dossier.toUtf8();
    Ecrit(m_dossier + "conf/cupsd.conf",
          "Listen " + m_socket.toUtf8() + "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
          "DefaultAuthType None\nMaxJobs 0\n"
          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
          "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
          "  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
    Ecrit(m_dossier + "conf/cups-files.conf",
          "FileDevice Yes\nServerRoot " + d + "conf\nRequestRoot " + d + "spool\nTempDir " + d +
              "spool/tmp\nCacheDir " + d + "cache\nStateDir " + d + "state\nErrorLog " + d +
              "log/error_log\nAccessLog " + d + "log/access_log\nPageLog " + d +
              "log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    QFile::remove(m_socket);
    m_serveur = new Serveur_Processus;
    QProcess& p = m_serveur->processus;
    p.setProgram(QStringLiteral("/usr/sbin/cupsd"));
    // -f keeps cupsd in the foreground: it stays the direct child of this QProcess, so Arrete can
    // signal it and wait for it.
    p.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), m_dossier + "conf/cupsd.conf",
                    QStringLiteral("-s"), m_dossier + "conf/cups-files.conf"});
    p.setStandardInputFile(QProcess::nullDevice());
    // Files instead of pipes: nobody has to drain them during the run, and a failed start can be
    // quoted in the message below.
    p.setStandardOutputFile(m_dossier + "log/cupsd.out");
    p.setStandardErrorFile(m_dossier + "log/cupsd.err");
    p.start();
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "cupsd did not start";
        return;
    }
    const bool repond = essaie_jusqua(
        [&] {
            // The printed sentence is compared, since it is what tells a running scheduler from
            // one that is not.
            return p.state() == QProcess::Running &&
                   Client("lpstat", {"-r"}).sortie.trimmed() == "scheduler is running";
        },
        20000);
    if (!repond) {
        ADD_FAILURE() << "cupsd does not answer: " << Lit(m_dossier + "log/cupsd.err").toStdString()
                      << Lit(m_dossier + "log/error_log").toStdString();
        // The process object stays in place with m_prete false; the destructor still stops
        // whatever was started.
        return;
    }
    // The queue has to exist before it can be made the default, and the object is ready only when
    // both steps succeed.
    m_prete = File_Ajoute(File(), papier) && Client("lpadmin", {"-d", File()}).code == 0;
    EXPECT_TRUE(m_prete);
}

bool Imprimante::File_Ajoute(const QString& nom, const QString& papier)
{
    // The default queue writes to sortie.pdf and any other to a file of its own name, so a queue
    // "A5" gives A5.pdf.
    const QString sortie = nom == File() ? m_sortie : Sortie(nom);
    // -E must follow -p: there it enables the queue and makes it accept jobs, while before it the
    // option would ask for encryption.
    const Resultat ajout = Client("lpadmin", {"-p", nom, "-E", "-v", "file://" + sortie, "-P",
                                             QString::fromLatin1(Pilote_Pdf), "-o", "PageSize=" + papier});
    EXPECT_EQ(ajout.code, 0) << ajout.erreurs.toStdString();
    return ajout.code == 0;
}

Imprimante::~Imprimante()
{
    Arrete();
}

void Imprimante::Arrete()
{
    // Makes a second call harmless, such as the destructor's after a test has stopped the server
    // itself.
    if (!m_serveur)
        return;
    QProcess& p = m_serveur->processus;
    if (p.state() != QProcess::NotRunning) {
        p.terminate();
        // cupsd gets ten seconds to end by itself on SIGTERM and is killed after that. The
        // QProcess is deleted only afterwards, because its destructor kills a child that still
        // runs.
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    delete m_serveur;
    m_serveur = nullptr;
    m_prete = false;
}

void Imprimante::Applique() const
{
    // Changes the test process itself: CUPS calls made in it and children started later with the
    // default environment go to this server.
    qputenv("CUPS_SERVER", m_socket.toUtf8());
}

void Imprimante::Applique(QProcessEnvironment& env) const
{
    env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
}

Resultat Imprimante::Client(const QString& outil, const QStringList& arguments) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Works on a copy of the environment, so a tool can be run against this server without
    // Applique() having been called.
    Applique(env);
    const QString chemin = outil == QLatin1String("lpadmin") ? QStringLiteral("/usr/sbin/lpadmin")
                                                             : QStringLiteral("/usr/bin/") + outil;
    return Lance(chemin, arguments, env, 30000);
}

bool Imprimante::Attend_Travaux(int delaiMs) const
{
    return essaie_jusqua(
        [&] {
            const Resultat r = Client("lpstat", {"-o"});
            // An empty list counts only with exit code 0, because a tool that cannot reach the
            // server prints no jobs either.
            return r.code == 0 && r.sortie.trimmed().isEmpty();
        },
        delaiMs);
}

QByteArray Lit(const QString& chemin)
{
    // A missing file and an empty one both give an empty array. Reading to the end also suits
    // /proc files, whose size is reported as 0.
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void Ecrit(const QString& chemin, const QByteArray& octets)
{
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << chemin.toStdString();
    // The bytes reach the file at the latest when f is destroyed on return, so callers can read or
    // run it straight away.
    f.write(octets);
}

void Script_Ecrit(const QString& chemin, const QByteArray& texte)
{
    QFile::remove(chemin);
    Ecrit(chemin, texte);
    // Set last, since the file must exist; the owner's execute right is what lets the script be
    // started as a program.
    QFile::setPermissions(chemin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

const QList<Non_Ordinaire>& Non_Ordinaires()
{
    // Built once and shared; each cree expects a path where nothing stands yet, as mkfifo, link
    // and bind all fail on an existing name.
    static const QList<Non_Ordinaire> genres = {
        {QStringLiteral("tube"),
         [](const QString& chemin) {
             EXPECT_EQ(::mkfifo(QFile::encodeName(chemin).constData(), 0600), 0) << chemin.toStdString();
         }},
        {QStringLiteral("lien vers /dev/zero"),
         [](const QString& chemin) {
             EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), chemin)) << chemin.toStdString();
         }},
        {QStringLiteral("socket"),
         [](const QString& chemin) {
             // The socket's file stays once its descriptor is closed.
             const QByteArray nom = QFile::encodeName(chemin);
             sockaddr_un adresse{};
             adresse.sun_family = AF_UNIX;
             // Strictly less, so that the zeroed array keeps a NUL after the name: 107 bytes fit,
             // 108 do not. A failed ASSERT leaves only this lambda, not the test that called it.
             ASSERT_LT(size_t(nom.size()), sizeof adresse.sun_path) << chemin.toStdString();
             std::memcpy(adresse.sun_path, nom.constData(), size_t(nom.size()));
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse), 0)
                 << chemin.toStdString();
             ::close(fd);
         }},
    };
    return genres;
}

qint64 Memoire_Crete(qint64 pid)
{
    const QString etat = pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status");
    // The kernel gives the figure in kB: "VmHWM:     5120 kB" is cut after the label, trimmed and
    // split to "5120", which gives 5242880 bytes. An unreadable status file has no such line and
    // ends in -1.
    for (const QByteArray& ligne : Lit(etat).split('\n'))
        if (ligne.startsWith("VmHWM:"))
            return ligne.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// GCC defines a macro while Clang answers through __has_feature. The second test is nested because
// a compiler without __has_feature could not parse the call, even behind a defined().
bool Sous_Sanitiseur()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

void Memoire_Crete_Remet()
{
    // To be called just before the step to measure; Memoire_Crete() then gives the peak reached
    // since, not that of earlier tests.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write("5") == 1);
}

QByteArray Script_Attend(const QString& fichier)
{
    // The single quotes keep spaces and "$" in the path literal for the shell. The loop looks
    // every 50 ms and ends with a newline, so further script lines can be appended directly.
    return "while [ ! -e '" + QFile::encodeName(fichier) + "' ]; do sleep 0.05; done\n";
}

} // namespace tavtest

/*
 * Implements the platform services on Qt and POSIX calls: paths, command lines, Windows-1252 text,
 * errors, child processes and a window's start-up work. Paths are normalised to "/" first, so the
 * joining code deals with one separator. Failures travel as Erreur from the throwing helpers up to
 * Application::notify, which shows their text. A child goes through Processus_Prepare before it
 * starts; this records it in a mutex-guarded list and makes it lead its own process group, which
 * Processus_Arrete later relies on to end the whole group.
 */
#include "Plateforme.h"

#include "Dialogues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QTranslator>

#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <clocale>
#include <sys/resource.h>
#include <unistd.h>

namespace commun {

// ---------------------------------------------------------------- folders

namespace {
// An empty string means that no folder has been fixed. Being local to the function, it is built at
// the first call, whatever the order in which other statics are initialised.
QString& repertoireFixe()
{
    static QString fixe;
    return fixe;
}

QString avecSeparateur(QString chemin)
{
    if (!chemin.endsWith(QLatin1Char('/')))
        chemin += QLatin1Char('/');
    return chemin;
}
} // namespace

QString Repertoire_Programme()
{
    if (!repertoireFixe().isEmpty())
        return repertoireFixe();
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return avecSeparateur(QFileInfo(exe).absolutePath());
}

// The path is made absolute here, so a relative folder keeps its meaning if the current folder
// changes later. The empty case is tested first because QDir takes an empty path for the current
// folder.
void Repertoire_Programme_Fixe(const QString& dossier)
{
    repertoireFixe() = dossier.isEmpty() ? QString() : avecSeparateur(QDir(dossier).absolutePath());
}

QString Repertoire_Windows()
{
    QString dossier = qEnvironmentVariable("TAV_WINDOWS_DIR");
    // A variable that is set but empty counts as unset, here and for XDG_DATA_HOME.
    if (dossier.isEmpty()) {
        QString donnees = qEnvironmentVariable("XDG_DATA_HOME");
        if (donnees.isEmpty())
            donnees = QDir::homePath() + QStringLiteral("/.local/share");
        dossier = donnees + QStringLiteral("/TAV/windows");
    }
    dossier = avecSeparateur(QDir(dossier).absolutePath());
    // Permissions are set only on a folder missing until now; one that already exists keeps its
    // own.
    if (!QFileInfo(dossier).isDir()) {
        QDir().mkpath(dossier);
        QFile::setPermissions(dossier, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dossier;
}

QString Chemin_Local(const QString& chemin)
{
    QString local = chemin;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return local;
}

QString Chemin(const QString& dossier, const QString& nom)
{
    QString d = Chemin_Local(dossier);
    QString n = Chemin_Local(nom);
    // Without a folder the name keeps its leading "/", so an absolute path stays absolute.
    if (d.isEmpty())
        return n;
    // Stops at one character so that the root "/" survives; it is then joined below without a
    // second "/". For example "@Temp\" and "\a.txt" give "@Temp/a.txt", and "/" with "a.txt" gives
    // "/a.txt".
    while (d.size() > 1 && d.endsWith(QLatin1Char('/')))
        d.chop(1);
    while (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    if (d == QLatin1String("/"))
        return d + n;
    return d + QLatin1Char('/') + n;
}

QString Nom_Programme(const QString& nomWindows)
{
    if (nomWindows.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return nomWindows.left(nomWindows.size() - 4);
    return nomWindows;
}

QString Programme_Chemin(const QString& nomWindows)
{
    return Chemin(Repertoire_Programme(), Nom_Programme(nomWindows));
}

// ----------------------------------------------------------- command lines

QStringList Ligne_Decoupe(const QString& ligne)
{
    QStringList arguments;
    QString courant;
    // Tells an empty quoted argument from no argument at all: the line a "" b gives three
    // arguments, the second one empty, while repeated blanks add none.
    bool present = false;
    bool cite = false;
    const qsizetype n = ligne.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = ligne.at(i);
        if ((c == QLatin1Char(' ') || c == QLatin1Char('\t')) && !cite) {
            if (present)
                arguments << courant;
            courant.clear();
            present = false;
            ++i;
            continue;
        }
        present = true;
        if (c == QLatin1Char('\\')) {
            qsizetype j = i;
            while (j < n && ligne.at(j) == QLatin1Char('\\'))
                ++j;
            // Three backslashes and a quote give k = 3: one backslash is kept (3 / 2), and the odd
            // one makes the quote literal. With k = 2 one backslash is kept too, but the quote is
            // left for the next turn, which opens or closes a quoted part.
            const qsizetype k = j - i;
            if (j < n && ligne.at(j) == QLatin1Char('"')) {
                courant += QString(k / 2, QLatin1Char('\\'));
                if (k % 2 == 1) {
                    courant += QLatin1Char('"');
                    i = j + 1;
                } else {
                    i = j; // the quote is read next as a delimiter
                }
            } else {
                courant += QString(k, QLatin1Char('\\'));
                i = j;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            // The pair is consumed whole and the quoted part stays open, so "a""b" is the single
            // argument a"b.
            if (cite && i + 1 < n && ligne.at(i + 1) == QLatin1Char('"')) {
                courant += QLatin1Char('"');
                i += 2;
                continue;
            }
            cite = !cite;
            ++i;
            continue;
        }
        courant += c;
        ++i;
    }
    // The last argument has no blank after it to end it. A quoted part still open at the end of
    // the line is closed here as well.
    if (present)
        arguments << courant;
    return arguments;
}

QString Ligne_Cite(const QString& argument)
{
    // Backslashes alone need no quoting, since Ligne_Decoupe reads them literally unless a quote
    // follows. An empty argument must be quoted, or it would vanish from the line.
    const bool simple = !argument.isEmpty()
        && !argument.contains(QLatin1Char(' ')) && !argument.contains(QLatin1Char('\t'))
        && !argument.contains(QLatin1Char('"'));
    if (simple)
        return argument;
    QString cite = QStringLiteral("\"");
    // Counts backslashes held back until the next character is known, because only those before a
    // quote are doubled. For a\"b the one held becomes three, then the quote, which reads back as
    // one backslash and a literal quote.
    qsizetype barres = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++barres;
            continue;
        }
        if (c == QLatin1Char('"')) {
            cite += QString(barres * 2 + 1, QLatin1Char('\\'));
            cite += QLatin1Char('"');
        } else {
            cite += QString(barres, QLatin1Char('\\'));
            cite += c;
        }
        barres = 0;
    }
    cite += QString(barres * 2, QLatin1Char('\\'));
    cite += QLatin1Char('"');
    return cite;
}

// -------------------------------------------------------------------- text

namespace {
// Windows-1252 0x80..0x9F; the five undefined bytes map to the C1 controls
// of the same value, so that every byte round-trips.
const char16_t kAnsi80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

QString Ansi_Texte(const QByteArray& octets)
{
    QString texte;
    texte.reserve(octets.size());
    for (const char o : octets) {
        // char may be signed; without the cast, bytes from 0x80 up could be negative and miss the
        // table. Byte 0x80 gives U+20AC; 0xE9 is its own code point, U+00E9.
        const unsigned char u = static_cast<unsigned char>(o);
        if (u >= 0x80 && u < 0xA0)
            texte += QChar(kAnsi80[u - 0x80]);
        else
            texte += QChar(u);
    }
    return texte;
}

QByteArray Texte_Ansi(const QString& texte, bool* complet)
{
    QByteArray octets;
    octets.reserve(texte.size());
    bool tout = true;
    // Works on UTF-16 units, so a character outside the basic plane, held as two surrogates,
    // becomes two "?".
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            octets += static_cast<char>(u);
            continue;
        }
        // Units from U+0080 to U+009F are looked up too, not copied: U+0081 is in the table and
        // gives back 0x81, but U+0080 is not, since that byte stands for U+20AC, and becomes "?".
        int trouve = -1;
        for (int i = 0; i < 32; ++i) {
            if (kAnsi80[i] == u) {
                trouve = i;
                break;
            }
        }
        if (trouve >= 0) {
            octets += static_cast<char>(0x80 + trouve);
        } else {
            octets += '?';
            tout = false;
        }
    }
    if (complet)
        *complet = tout;
    return octets;
}

// ------------------------------------------------------------------ errors

Erreur::Erreur(const QString& texte)
    : m_texte(texte)
    , m_utf8(texte.toUtf8())
{
}

void Leve(const QString& texte)
{
    throw Erreur(texte);
}

void Erreur_Ouverture(const QString& chemin)
{
    throw Erreur(QStringLiteral("Impossible d'ouvrir le fichier %1").arg(chemin));
}

void Erreur_Creation(const QString& chemin)
{
    throw Erreur(QStringLiteral("Impossible de créer le fichier %1").arg(chemin));
}

void Erreur_Pas_Ordinaire(const QString& chemin)
{
    throw Erreur(QStringLiteral("%1 n'est pas un fichier ordinaire (tube, périphérique ou socket) : il n'est "
                                "pas lu")
                     .arg(chemin));
}

QString Texte_ES(int errnoValeur)
{
    switch (errnoValeur) {
    case ENOENT:
        return QStringLiteral("Fichier introuvable");
    case ENAMETOOLONG:
    case EINVAL:
        return QStringLiteral("Nom de fichier incorrect");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Trop de fichiers ouverts");
    case EACCES:
    case EPERM:
        return QStringLiteral("Accès au fichier refusé");
    default:
        return QStringLiteral("Erreur E/S %1").arg(errnoValeur);
    }
}

void Erreur_ES(int errnoValeur)
{
    throw Erreur(Texte_ES(errnoValeur));
}

void Erreur_Zlib(int code)
{
    throw Erreur(QString::fromLatin1(zError(code)));
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Qt sets the C library's locale from the environment; the system's
    // numbers are written with "." whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // Qt's own dialogs (the print dialog's buttons and labels) in French.
    auto* traduction = new QTranslator(this);
    // Installing does not hand over ownership; the application is the parent and deletes the
    // translator. When the catalogue is not found, the dialogs keep their untranslated texts.
    if (traduction->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(traduction);
    else
        delete traduction;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // Erreur derives from std::exception, so it must be caught first to show its QString text
    // unchanged rather than what() decoded from the local 8-bit encoding. After either one the
    // event is reported as not handled and the loop goes on.
    try {
        return QApplication::notify(receiver, event);
    } catch (const Erreur& e) {
        Erreur_Affiche(nullptr, e.texte());
    } catch (const std::exception& e) {
        Erreur_Affiche(nullptr, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

QString Ligne_Arguments()
{
    return Ligne_Arguments(QCoreApplication::arguments().mid(1));
}

QString Ligne_Arguments(const QStringList& arguments)
{
    return arguments.join(QLatin1Char(' '));
}

// ------------------------------------------------------- child processes

namespace {
QMutex& verrouEnfants()
{
    static QMutex m;
    return m;
}

// The list does not own the processes: an entry turns null when its QProcess is destroyed. Hold
// verrouEnfants() while using the reference.
QList<QPointer<QProcess>>& enfants()
{
    static QList<QPointer<QProcess>> liste;
    return liste;
}
} // namespace

// To be called before the process is started, since these settings apply at the start.
void Processus_Prepare(QProcess& processus, const QString& programme,
                       const QStringList& arguments)
{
    processus.setProgram(programme);
    processus.setArguments(arguments);
    processus.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* nom : {"OPENSSL_CONF", "OPENSSL_ENGINES", "OPENSSL_MODULES",
                            "SSL_CERT_FILE", "SSL_CERT_DIR"})
        env.remove(QString::fromLatin1(nom));
    processus.setProcessEnvironment(env);
    // Runs in the child, between the fork and the execution of the program. setsid makes the
    // child's group number equal to its pid, which is what Processus_Arrete tests before it
    // signals the whole group.
    processus.setChildProcessModifier([] {
        ::setsid();
        struct rlimit zero = {0, 0};
        ::setrlimit(RLIMIT_CORE, &zero);
    });
    QMutexLocker verrou(&verrouEnfants());
    auto& liste = enfants();
    // Drops entries whose QProcess is gone, so the list does not grow with each run. The test that
    // follows keeps an object prepared again from being listed twice.
    liste.removeAll(QPointer<QProcess>());
    if (!liste.contains(&processus))
        liste.append(QPointer<QProcess>(&processus));
}

// Returns a copy, so the caller can go through it without the lock. Test each pointer before use:
// it may become null meanwhile, and a listed process may be not started yet or already finished.
QList<QPointer<QProcess>> Processus_Enfants()
{
    QMutexLocker verrou(&verrouEnfants());
    auto& liste = enfants();
    liste.removeAll(QPointer<QProcess>());
    return liste;
}

bool Processus_Arrete(QProcess& processus)
{
    if (processus.state() == QProcess::NotRunning)
        return false;
    // The QProcess has not reaped its child yet, so the pid is still this
    // child's and cannot have been reused.
    const pid_t pid = static_cast<pid_t>(processus.processId());
    // A negative target signals a whole group: a child 4321 that leads group 4321 is reached as
    // -4321. Otherwise only the pid is signalled, because the group could then be this program's
    // own.
    const pid_t cible = pid > 0 && ::getpgid(pid) == pid ? -pid : pid;
    // A pid of 0 must not reach kill, which would take it for the caller's own group; QProcess
    // ends the child instead, as it does when the signal fails.
    if (pid <= 0 || ::kill(cible, SIGKILL) != 0)
        processus.kill();
    // The wait lasts 5 seconds at most; true tells that the child was running on entry, not that
    // its end was seen.
    processus.waitForFinished(5000);
    return true;
}

// ------------------------------------------------------------ main windows

Activation::Activation(QWidget* fenetre, std::function<void()> action)
    : QObject(fenetre)
    , m_fenetre(fenetre)
    , m_action(std::move(action))
{
    fenetre->installEventFilter(this);
}

bool Activation::eventFilter(QObject* objet, QEvent* event)
{
    // Whichever event comes first, activation or paint, sets the flag, so the other one queues
    // nothing more.
    if (!m_lancee && objet == m_fenetre
        && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Paint)) {
        m_lancee = true;
        m_fenetre->removeEventFilter(this);
        // The window is the timer's context: if it is destroyed first, the work is dropped. This
        // object is its child, so the captured pointer is valid whenever the work runs.
        QTimer::singleShot(0, m_fenetre, [this] { Protege(m_fenetre, m_action); });
    }
    return false;
}

// The window owns the returned object; the caller must not delete it.
Activation* Premiere_Activation(QWidget* fenetre, std::function<void()> action)
{
    return new Activation(fenetre, std::move(action));
}

} // namespace commun

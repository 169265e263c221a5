#include "Moteur.h"

#include "Commandes.h"
#include "Dialogues.h"
#include "Lignes.h"
#include "Plateforme.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QMetaObject>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace commun {

QString Debug_Journal;

namespace {

QString texte(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QWidget* parentMessages()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow()
                                                                     : nullptr;
}

// Upper-cases a to z only, as every search of the system does.
QString majusculesAscii(QString s)
{
    for (QChar& c : s) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return s;
}

// Keeps the first kSortieMax bytes that come before the first NUL.
struct Capture {
    QByteArray octets;
    bool close = false;

    void prend(const QByteArray& morceau)
    {
        if (close || morceau.isEmpty())
            return;
        qsizetype n = morceau.indexOf('\0');
        if (n >= 0)
            close = true;
        else
            n = morceau.size();
        n = qMin(n, qsizetype(kSortieMax) - octets.size());
        octets.append(morceau.constData(), n);
        if (octets.size() >= kSortieMax)
            close = true;
    }
};

constexpr int kPassesFermeture = 50;

} // namespace

int Processus_Execute(const QString& programme, const QString& ligne, QByteArray& sortie,
                      const QString& dossier)
{
    if (programme.isEmpty())
        return -1;
    QProcess processus;
    Processus_Prepare(processus, programme, Ligne_Decoupe(ligne));
    processus.setStandardErrorFile(QProcess::nullDevice());
    if (!dossier.isEmpty())
        processus.setWorkingDirectory(dossier);
    processus.start();
    if (!processus.waitForStarted(-1))
        return -1;

    Capture capture;
    try {
        for (;;) {
            const bool fini = processus.waitForFinished(100);
            // The output is read as it comes so that a large one never
            // blocks the child; what is beyond the limits is dropped.
            capture.prend(processus.readAllStandardOutput());
            if (fini || processus.state() == QProcess::NotRunning)
                break;
            QCoreApplication::processEvents();
        }
        capture.prend(processus.readAllStandardOutput());
    } catch (...) {
        Message_Affiche(parentMessages(), texte(kMessageErreurAleatoire));
        return -1;
    }
    // OEM to ANSI is the identity here: the console speaks the bytes it got.
    sortie.append(capture.octets);
    // A crashed child has no exit code; whatever number the platform gives
    // for it, never report it as a run that ended.
    if (processus.exitStatus() == QProcess::CrashExit) {
        Message_Affiche(parentMessages(), texte(kMessageErreurAleatoire));
        return -1;
    }
    return processus.exitCode();
}

int Openssl_Execute(const QString& ligne, QByteArray& sortie, const QString& dossierTravail)
{
    if (ligne.isEmpty()) {
        Message_Affiche(parentMessages(), texte(kMessageCommandeAbsente));
        return -1;
    }
    const QString dossier = dossierTravail.isEmpty() ? Repertoire_Programme() : dossierTravail;
    struct stat st {};
    const QByteArray nomDossier = QFile::encodeName(dossier);
    if (::stat(nomDossier.constData(), &st) != 0)
        Erreur_ES(errno);
    if (!S_ISDIR(st.st_mode))
        Erreur_ES(ENOTDIR);
    if (::access(nomDossier.constData(), X_OK) != 0)
        Erreur_ES(errno);

    QByteArray c;
    const int resultat = Processus_Execute(Programme_Chemin(QLatin1String(kProgrammeOpenssl)), ligne,
                                           c, dossier);
    sortie = c;
    QString journal;
    Debug_Message(texte(kTitreJournalOpenssl), Ansi_Texte(c), journal);
    return resultat;
}

bool Processus_Termine(const QString& nom)
{
    const QString cherche = majusculesAscii(Nom_Programme(nom));
    for (const QPointer<QProcess>& p : Processus_Enfants()) {
        if (!p || p->state() == QProcess::NotRunning)
            continue;
        const QString fichier = majusculesAscii(Nom_Programme(QFileInfo(p->program()).fileName()));
        if (fichier != cherche)
            continue;
        // Children run in a session of their own: the whole group goes, so
        // that what the child itself started does not outlive it.
        return Processus_Arrete(*p);
    }
    return false;
}

void Programme_Ferme(const QString& nom)
{
    for (int passe = 0; passe < kPassesFermeture; ++passe) {
        QCoreApplication::processEvents();
        if (QWidget* w = Fenetre_Cherche(nom)) {
            QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
            continue;
        }
        if (!Processus_Termine(nom))
            return;
    }
}

QWidget* Fenetre_Cherche(const QString& texte)
{
    if (texte.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    // Qt keeps its top-level widgets in no order; take them in the order of
    // the window list, newest first, as the platform lists windows from the
    // top down, so that "the last one" means something.
    QWidgetList fenetres = QApplication::topLevelWidgets();
    const QWindowList ordre = QGuiApplication::allWindows();
    std::stable_sort(fenetres.begin(), fenetres.end(), [&](QWidget* a, QWidget* b) {
        return ordre.indexOf(a->windowHandle()) < ordre.indexOf(b->windowHandle());
    });
    const QString cherche = majusculesAscii(texte);
    QWidget* trouve = nullptr;
    for (QWidget* w : fenetres) {
        // A closed window stays as a hidden widget: only shown ones can be
        // asked to close.
        if (!w->isWindow() || !w->isVisible())
            continue;
        if (majusculesAscii(w->windowTitle().left(255)).contains(cherche))
            trouve = w;
    }
    return trouve;
}

QString Debug_Bloc(const QString& titre, const QString& texte)
{
    const QString crlf = QStringLiteral("\r\n");
    QString bloc;
    if (!titre.isEmpty()) {
        const QString h(titre.size(), QLatin1Char('#'));
        const QDateTime maintenant = QDateTime::currentDateTime();
        const QLocale systeme = QLocale::system();
        bloc += crlf + h + crlf + titre + crlf + QStringLiteral("Date : ")
                + systeme.toString(maintenant.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                + systeme.toString(maintenant.time(), QLocale::LongFormat) + crlf + h;
    }
    if (!texte.isEmpty())
        bloc += crlf + texte;
    bloc += crlf;
    return bloc;
}

void Debug_Message(const QString& titre, const QString& texte, QString& journal)
{
    journal = Debug_Journal;
    if (!Debug_Actif)
        return;
    Debug_Journal += Debug_Bloc(titre, texte);
    journal = Debug_Journal;
    Debug_Fenetre(journal);
}

void Debug_Fenetre(const QString& texte)
{
    QDialog fenetre(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                 | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    fenetre.setWindowTitle(QString::fromUtf8(kTitreDebug));
    fenetre.setFixedSize(700, 400);
    auto* liste = new QListWidget(&fenetre);
    liste->setFont(fenetre.font());
    liste->setGeometry(10, 10, 700 - 20, 400 - 20);
    liste->addItems(Lignes_Liste(texte));
    if (QScreen* ecran = QGuiApplication::primaryScreen())
        fenetre.move(ecran->availableGeometry().center() - fenetre.rect().center());
    Dialogue_Execute(fenetre);
}

} // namespace commun

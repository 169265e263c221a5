// What the tests share: the application object, a program folder of their
// own, the dialogs answered in-process, the test card, and programs run as
// real processes.
#pragma once

#include "Dialogues.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class QDialog;

namespace commun {
class Application;
}

namespace tavtest {

// The source tree and the build's ready program folder (build/TAV/).
QString Dossier_Source();
QString Dossier_Tav();

// Copies the ready program folder into dest (created), links kept as
// links, without the Vitale card's settings (@Api/api_lec.ini); returns
// dest with a trailing "/".
QString Copie_Dossier_Programme(const QString& dest);

// A copy of the ready program folder for one test, with XDG data and
// config folders of its own: racine/TAV/, racine/data/, racine/config/,
// racine being the given folder or a temporary one removed with the copy.
// While it lives the toolkit's program folder is the copy, and the
// process's XDG_DATA_HOME and XDG_CONFIG_HOME name its folders; both are
// given back as they were after it.
class Programme_Copie {
public:
    explicit Programme_Copie(const QString& racine = QString());
    ~Programme_Copie();
    Programme_Copie(const Programme_Copie&) = delete;
    Programme_Copie& operator=(const Programme_Copie&) = delete;

    // A path in the folder that holds the copy.
    QString chemin(const QString& nom) const { return racine + nom; }
    // The environment for the programs run as real processes: this
    // process's, with the copy's XDG folders.
    QProcessEnvironment env() const;

    QString racine;   // with a trailing "/"
    QString P;        // the program folder, with a trailing "/"
    QString donnees;  // XDG_DATA_HOME
    QString config;   // XDG_CONFIG_HOME

private:
    QTemporaryDir m_temporaire;
    QByteArray m_donnees, m_config;
    bool m_avaitDonnees = false, m_avaitConfig = false;
};

// Answers the programs' dialogs in the test's own process while it lives,
// as the dialog seam's answerer (removed with it). Each message, question
// and file dialog is kept in demandes and gets the next of reponses ("" once
// none is left: OK, or a cancelled dialog), or what repond gives when set.
// The program's own modal dialogs go to fenetre once they show and run.
class Repondeur {
public:
    Repondeur();
    ~Repondeur();
    Repondeur(const Repondeur&) = delete;
    Repondeur& operator=(const Repondeur&) = delete;

    // The texts of demandes, in order.
    QStringList textes() const;
    // The requests of that genre, in order.
    QList<commun::Demande> de(commun::Demande::Genre genre) const;

    QList<commun::Demande> demandes;
    QStringList reponses;
    std::function<QString(const commun::Demande&)> repond;
    std::function<void(QDialog&)> fenetre;
};

// The test card made by scripts/make-test-card in dossier.
struct Carte {
    QString dossier;       // with trailing "/"
    QString softhsm2Conf;  // SOFTHSM2_CONF for the programs
    QString autorite;      // the authority's certificate (PEM)
    QString autoriteCle;   // its key
    QString certificat;    // the card's certificate (PEM)
    QString cle;           // the card's key, for tests that sign without the card
};
// Makes the card; fails the calling test (gtest) when the script fails.
Carte Fabrique_Carte(const QString& dossier);
// The card in a temporary folder of its own, both gone with it: what a
// suite that shares one card makes in SetUpTestSuite.
struct Dossier_Carte {
    QTemporaryDir dossierCarte;
};
struct Carte_Temporaire : private Dossier_Carte, public Carte {
    Carte_Temporaire() : Carte(Fabrique_Carte(dossierCarte.filePath(QStringLiteral("carte")))) {}
};
// Puts the authority into programme/@CRLCA/ and rehashes the folder.
void Autorite_Installe(const QString& dossierProgramme, const QString& certificat);

// Runs a program and waits for it (timeout in ms); returns its exit code,
// -1 when it did not start or did not end in time (it is then killed), and
// -2 when it crashed.
struct Resultat {
    int code = -1;
    QByteArray sortie;
    QByteArray erreurs;
};
Resultat Lance(const QString& programme, const QStringList& arguments,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               int delaiMs = 60000, const QString& dossier = QString(),
               const QByteArray& entree = QByteArray());

// The programs' application object for a test program, made once on the
// first call and kept to the end (offscreen or Xvfb, as the test is run).
commun::Application& Application_Essai();
// First member of a fixture whose other members are widgets.
struct Avec_Application {
    Avec_Application() { Application_Essai(); }
};

// Runs the system's openssl (arguments as a list) without the caller's
// openssl settings; fails the test when it does not exit 0.
QByteArray Openssl(const QStringList& arguments, const QString& dossier = QString());

// A print server of the test program's own: cupsd with its configuration,
// spool and logs in dossier, listening only on a socket there (so that
// tests run side by side never meet and none reaches the machine's
// printers), with one default queue "TAV" that writes each job as a PDF
// file (the generic PDF driver behind a file: device). The server is
// started as a child and ready when `lpstat -r` answers; it is stopped and
// waited for when the object goes. The folder's parents must let every
// user through: the filters run as the spool user when the server runs as
// root.
class Imprimante {
public:
    // papier: the queue's default page size ("A4", "Letter").
    explicit Imprimante(const QString& dossier, const QString& papier = QStringLiteral("A4"));
    ~Imprimante();
    Imprimante(const Imprimante&) = delete;
    Imprimante& operator=(const Imprimante&) = delete;

    bool Prete() const { return m_prete; }
    QString Serveur() const { return m_socket; }  // CUPS_SERVER
    QString File() const { return QStringLiteral("TAV"); }
    QString Sortie() const { return m_sortie; }   // the queue's output
    // Another queue, of another page size, writing to Sortie(nom).
    bool File_Ajoute(const QString& nom, const QString& papier);
    QString Sortie(const QString& nom) const { return m_dossier + nom + QStringLiteral(".pdf"); }
    // CUPS_SERVER naming the server, for this process or for a program's
    // environment.
    void Applique() const;
    void Applique(QProcessEnvironment& env) const;
    // Waits until every job has left the queue (completed, cancelled or
    // aborted); false after delaiMs.
    bool Attend_Travaux(int delaiMs = 30000) const;
    // Stops the server (the socket goes with it).
    void Arrete();
    // Runs a CUPS client tool (lpstat, lp, lpadmin) against the server.
    Resultat Client(const QString& outil, const QStringList& arguments) const;

private:
    QString m_dossier, m_socket, m_sortie;
    struct Serveur_Processus;
    Serveur_Processus* m_serveur = nullptr;
    bool m_prete = false;
};

QByteArray Lit(const QString& chemin);
void Ecrit(const QString& chemin, const QByteArray& octets);
// A program of the test's own (a script): whatever stood at chemin is
// removed first, so that a link of a copied program folder is replaced,
// never written through.
void Script_Ecrit(const QString& chemin, const QByteArray& texte);
// A script's line that holds it until the test makes the file: a fake child
// that goes on when the test says, never after a pause.
QByteArray Script_Attend(const QString& fichier);

// What can stand where a file is expected and is none: a named pipe that
// no one writes, a link to /dev/zero (bytes without end), a socket. cree
// makes it at the path (a failure fails the calling test).
struct Non_Ordinaire {
    QString genre;
    std::function<void(const QString&)> cree;
};
const QList<Non_Ordinaire>& Non_Ordinaires();

// The peak resident memory of a process (VmHWM, in bytes; -1 when it
// cannot be read), and the peak of this one set back to what it holds now.
qint64 Memoire_Crete(qint64 pid = 0);
void Memoire_Crete_Remet();
// Whether this build runs under AddressSanitizer, whose allocator copies
// on every growth of a buffer: such peaks are the normal build's to bound.
bool Sous_Sanitiseur();

} // namespace tavtest

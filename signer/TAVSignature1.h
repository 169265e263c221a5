// The signer's main window and its run: the file named on the command line
// is wrapped in a MIME message, signed S/MIME with the CPS card's key
// through openssl's PKCS#11 engine, compressed and written beside the input
// as a .tvs file. The window shows a logo and a status line; the run starts
// at the first activation and the program ends by itself.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QIODevice;

namespace signature {

class Console;
class Memo;
class Panneau;

// ------------------------------------------------------- the MIME message

// The message's Date value: English day and month names and the local
// offset from UTC, whatever the locale ("Wed, 5 Jan 2005 14:03:07 +0100").
QByteArray Date_Mime(const QDateTime& date);
// The attachment's name {N}: the file name without its folder, in
// Windows-1252; a double quote, a backslash or a control character, which
// would change the message's headers, is written "_".
QByteArray Nom_Piece(const QString& chemin);
// Writes the message of one body and the files of the list that exist.
void Message_Ecrit(QIODevice& sortie, const QString& corps, const QStringList& fichiers,
                   const QDateTime& date);
// True when the file is an S/MIME entity whose header block (the lines up
// to the first empty line) declares "smime-type=signed-data".
bool Fichier_Signe(const QString& chemin);

// ---------------------------------------------------------------- limits

// The waits of the signing, as the system has them; tests shorten them.
struct Delais {
    int pasMs = 10;               // one poll or wait
    int attentesCertificat = 500; // waits for pkcs11-tool's certificate
    int pauseConversion = 100;    // before the certificate is converted
    int pauseMoteur = 400;        // before the engine line is sent
    int sondagesInvite = 6000;    // polls for openssl's prompt, per line
    int pauseFin = 2000;          // the last status stays readable
};

// ------------------------------------------------------------ main window

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QWidget* Panel2;
    QLabel* Image1;
    Panneau* Panel1;
    Memo* Memo1;
    Console* DosCommand1;

    // The status line; repainted at once.
    void Statut(const QString& texte);
    QString StatutTexte() const;

    void FormCreate();
    // The run, from the command line; Execution is the run itself, from
    // the arguments that the command line holds.
    void FormActivate();
    void Execution(const QStringList& arguments);
    void Panel1Click();

    void Mail_Message(const QString& corps, const QString& fichiers, QByteArray& message);
    void Cps_Signer(const QByteArray& message);
    bool CPS_SignCertif_Load();
    bool Cps_Moteur_Charge();
    void Copiefichier(const QString& source, const QString& destination);

    // The prompt wait after a line sent to the interactive session.
    bool Invite_Attente();

    // True once a .tvs file was written: the program's exit status is 0.
    bool Signe() const { return m_signe; }

    // The command line as the program got it (program name first), before
    // the application object took its own options (-style, -reverse, ...)
    // out of it; empty: the application's arguments.
    QStringList Arguments_Ligne;

    // Test seams: the waits, the clock, and the end of the program.
    Delais delais;
    std::function<QDateTime()> Horloge = [] { return QDateTime::currentDateTime(); };
    std::function<void()> Fin;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void attend(int ms, bool messages);
    void termine();

    bool m_signe = false;
};

// The run's globals.
extern QString NomFichier;
extern QString RepWindows;
extern TForm1* Form1;

// The six support libraries, in the order of installation and removal.
const QStringList& Bibliotheques_Support();

} // namespace signature

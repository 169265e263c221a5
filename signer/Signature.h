// The signing run, step by step: the file named on the command line is
// wrapped in the MIME message, the card checked, its certificate fetched,
// the code asked, openssl's engine loaded on the card and the message
// signed; the signed text is compressed and written beside the file as its
// .tvs file. The run works through the pieces of its window (Poste) and
// leaves the end of the program to it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <sys/types.h>

class QWidget;

namespace signature {

class Console;
class Memo;

// The waits of the signing, as the system has them; tests shorten them.
struct Delais {
    int pasMs = 10;               // one poll or wait
    int attentesCertificat = 500; // waits for pkcs11-tool's certificate
    int pauseConversion = 100;    // before the certificate is converted
    int pauseMoteur = 400;        // before the engine line is sent
    int sondagesInvite = 6000;    // polls for openssl's prompt, per line
    int pauseFin = 2000;          // the last status stays readable
};

// What the run uses of its window.
struct Poste {
    QWidget* fenetre = nullptr; // owner of the message boxes
    std::function<void(const QString&)> statut; // the status line, repainted at once
    Memo* memo = nullptr;       // openssl's console output
    Console* console = nullptr; // the interactive openssl
};

class Signature {
public:
    Signature(Poste poste, const Delais& delais, std::function<QDateTime()> horloge);

    // The run from the arguments after the program's name, up to the end
    // of the program, which is the caller's; true when a .tvs file was
    // written. An error no step handles comes out of it.
    bool Execute(const QStringList& arguments);

    void Cps_Signer(const QByteArray& message);
    bool CPS_SignCertif_Load();
    bool Cps_Moteur_Charge();
    // The prompt wait after a line sent to the interactive session.
    bool Invite_Attente();
    void Copiefichier(const QString& source, const QString& destination);

    bool Signe() const { return m_signe; }

private:
    void attend(int ms, bool messages);

    Poste m_poste;
    Delais m_delais;
    std::function<QDateTime()> m_horloge;
    bool m_signe = false;
    // The user's file-creation mask while the run holds its private one:
    // the .tvs file is made with it.
    std::optional<mode_t> m_masqueUtilisateur;
};

// The run's globals: the file signed (its .tvs file once written) and the
// folder of the support libraries.
extern QString NomFichier;
extern QString RepWindows;

// The card's certificate as PEM, in the program folder: the signer
// certificate of the signing command.
extern const QString kSigncertPEM;

// The six support libraries, in the order of installation and removal.
const QStringList& Bibliotheques_Support();

} // namespace signature

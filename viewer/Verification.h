// The verification of one signed file, step by step: the file inflated,
// its header block tested, the signature decoded and its certificates taken
// out, openssl's verdict against the authorities of @CRLCA/ and what the
// viewer asks beyond it, the signed content read and its document written
// into the run's document folder, the first signer's names read. It works
// through what it uses of its window (Poste) and returns what the window
// shows.
#pragma once

#include "MedOutil.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace visualiseur {

class Session;

// A signed file inflates to at most this many bytes.
inline constexpr qint64 kPlafond = commun::kTvsPlafond;

// The texts shown after the verdict.
inline constexpr const char* kSansDocument =
    "    Ce fichier signé ne contient aucun document lisible : il n'y a rien à visualiser ni à enregistrer ...    ";
// The number of signers, then the verdict: more than one signed.
QString Texte_Signataires(int nombre);

// What the verification uses of its window.
struct Poste {
    QWidget* fenetre = nullptr;               // owner of the message boxes
    std::function<void(bool valide)> verdict; // shows the verdict at once
};

// What a verification found.
struct Resultat {
    bool valide = false;
    QString nom, prenom;  // the first signer's, only when valid
    int signataires = 0;  // how many signed, only when valid
    bool contenu = false; // a signed content was read
    QString document;     // its document's name in the document folder; empty when none
};

// The texts to show after the verdict, in order: a valid file with nothing
// to hand out, more than one signer.
QStringList Avis(const Resultat& r);

class Verification {
public:
    Verification(Session& session, Poste poste);

    // The whole verification of a .tvs file. Whatever error ends it comes
    // out of it, after the verdict "invalid" was given and the working
    // folder removed.
    Resultat Execute(const QString& tvs);
    // The verification of the inflated message text.
    Resultat Signature(QByteArray message);

private:
    Resultat invalide();

    Session& m_session;
    Poste m_poste;
};

// Makes the hash links of @CRLCA/ when a certificate there has none.
void Autorites_Prepare(const QString& programme);

} // namespace visualiseur

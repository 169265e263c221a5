// The viewer's working places. Each run has its own folders inside the
// program folder's @Temp/, so that two viewers never share a working file
// or a document, and a document left by an earlier run is never taken for
// this file's: the document folder @Temp/<run>/, the working folder
// @Temp/<run>.travail/ (gone at the end of the verification), and the lock
// @Temp/<run>.verrou, held while the run lives and kept while its document
// folder stays. At start, the folders of runs whose lock file is there and
// held by no one are removed; nothing else of @Temp/ is touched. When
// @Temp is a link or not a folder, or holds no lock of ours, the run works
// in a private folder of the system's temporary folder instead, gone at the
// run's end; those of dead runs are removed at every start. A run ends
// with its folder emptied, unless its documents were kept (handed to the
// desktop, which may read them after the viewer has ended): they stay for
// the next start to remove.
#pragma once

#include "DossierPrive.h"
#include "DossierSur.h"
#include "Plateforme.h"

#include <QString>

#include <memory>

class QWidget;

namespace visualiseur {

// Working files of the verification: one spelling each, in the working folder.
inline constexpr const char* kMsgCom = "msgcom.tvs";
inline constexpr const char* kSMsg = "smsg.txt";
inline constexpr const char* kIn = "in.txt";
inline constexpr const char* kOut = "out.txt";
inline constexpr const char* kSignData = "signdata.txt";
inline constexpr const char* kMsg = "msg.txt";
inline constexpr const char* kCertif = "certif-x.cer";
inline constexpr const char* kInVisu = "invisu.txt";
inline constexpr const char* kOutVisu = "outvisu.txt";
// Certif-X-<n>.cer: one certificate of the signature each.
QString Certif_N(int n);

// Folders of the program folder, ending with "/".
inline const QString kDossierTemp = QLatin1String(commun::Dossier_Temp) + QLatin1Char('/');
inline const QString kDossierHtml = QLatin1String(commun::Dossier_Html) + QLatin1Char('/');
inline const QString kDossierCrlca = QLatin1String(commun::Dossier_Crlca) + QLatin1Char('/');

// The prefix of the private folders that stand in for @Temp.
inline constexpr char kPrefixePrive[] = "tav-visualiseur";

// Where one verification works: files are named on openssl's lines
// relative to the program folder, which is the folder openssl runs in, or
// by their full path when the working folder lies outside it.
struct Travail {
    QString programme; // the program folder, ending with "/"
    QString relatif;   // the working folder relative to it (or absolute), ending with "/"
    QWidget* parent = nullptr; // owner of the message boxes

    QString Nom(const QString& fichier) const { return relatif + fichier; }
    QString Dossier() const { return relatif.startsWith(QLatin1Char('/')) ? relatif : programme + relatif; }
    QString Chemin(const QString& fichier) const { return Dossier() + fichier; }
};

class Session {
public:
    // Takes a new run in programme/@Temp/ (created when missing), removes
    // what dead runs left there and in the system's temporary folder, and
    // makes this run's two folders.
    explicit Session(const QString& programme);
    // Removes the working folder and, unless Pieces_Garde was called, the
    // documents, then the document folder and the lock (or the private
    // folder) when nothing is left in it.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // True when @Temp was refused (a link, or not a folder).
    bool Temp_Refuse() const { return m_refuse; }
    // The document folder, absolute, ending with "/"; empty when no folder
    // of its own could be made.
    QString Pieces() const;
    Travail Dossier_Travail() const;
    void Travail_Supprime(); // removes the working folder and all in it
    void Pieces_Vide();      // deletes the documents (files) of this run
    void Pieces_Garde();     // the documents stay after the run

private:
    QString m_programme;
    QString m_racine; // the folder of this run's folders, absolute, ending with "/"
    commun::Descripteur m_dossier; // that folder, opened without following a link at its place
    QString m_id;
    commun::Descripteur m_verrou; // the lock file, held while open
    bool m_refuse = false;
    bool m_garde = false;
    std::unique_ptr<commun::Dossier_Prive> m_prive;
};

} // namespace visualiseur

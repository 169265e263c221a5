// The viewer's working places. Each run has its own folders inside the
// program folder's @Temp/, so that two viewers never share a working file
// or a document, and a document left by an earlier run is never taken for
// this file's: the document folder @Temp/<run>/, the working folder
// @Temp/<run>.travail/ (gone at the end of the verification), and the lock
// @Temp/<run>.verrou held while the run lives. At start, what belongs to
// runs that no longer hold their lock is removed.
#pragma once

#include <QString>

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

// Folders of the program folder.
inline constexpr const char* kDossierTemp = "@Temp/";
inline constexpr const char* kDossierHtml = "@HTML/";
inline constexpr const char* kDossierCrlca = "@CRLCA/";

// Where one verification works: files are named on openssl's lines
// relative to the program folder, which is the folder openssl runs in.
struct Travail {
    QString programme; // the program folder, ending with "/"
    QString relatif;   // the working folder relative to it, ending with "/"
    QWidget* parent = nullptr; // owner of the message boxes

    QString Nom(const QString& fichier) const { return relatif + fichier; }
    QString Chemin(const QString& fichier) const { return programme + relatif + fichier; }
};

class Session {
public:
    // Takes a new run in programme/@Temp/ (created when missing), removes
    // what dead runs left there, and makes this run's two folders.
    explicit Session(const QString& programme);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    QString Pieces() const;  // the document folder, absolute, ending with "/"
    Travail Dossier_Travail() const;
    void Travail_Supprime(); // removes the working folder and all in it
    void Pieces_Vide();      // deletes the documents (files) of this run

private:
    QString m_programme;
    QString m_id;
    int m_verrou = -1;
};

} // namespace visualiseur

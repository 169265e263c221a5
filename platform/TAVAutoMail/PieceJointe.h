// The path TAVAutoMail hands to xdg-email as the attachment. xdg-email
// misreads some characters on some of its roads: every road passes the
// path through the shell's echo, which reads backslashes, and for a mail
// client it knows by name it writes the path between quotes in a
// comma-separated list and through "echo -e". So only a plain path is
// handed as it is; any other goes as a copy under a plain name in a
// private folder of the run, <folder>/TAVAutoMail/envoi-<8 hex digits>/
// (0700), <folder> being the user's runtime folder ($XDG_RUNTIME_DIR), else
// the cache folder. The run holds a lock on its folder while it lives; the
// mail client may read the copy after the run has ended, so the folder
// stays until a later run starts, which removes every such folder whose
// run has ended.
#pragma once

#include "DossierSur.h"

#include <QString>

namespace automail {

// True when the path holds only letters (accented ones included), digits,
// blanks and ". _ - + /", the characters every road of xdg-email passes
// unchanged.
bool Chemin_Simple(const QString& chemin);
// The file name with every other character replaced by "_".
QString Nom_Simple(const QString& nom);

// The folder names of the copies: the one made in the run folder, and the
// prefix of the run folders.
inline constexpr char Dossier_Copies[] = "TAVAutoMail";
inline constexpr char Prefixe_Envoi[] = "envoi-";

// One run's attachments.
class Piece_Jointe {
public:
    // Removes what ended runs left in the copies' folder of the runtime
    // folder and of the cache folder: only run folders of ours (their
    // prefix, owned by the user, not a link) whose lock no live run holds;
    // in each, the entries that are not folders, never following a link.
    Piece_Jointe();
    // Releases the run's lock (closing its folder); its folder and copy
    // stay.
    ~Piece_Jointe() = default;
    Piece_Jointe(const Piece_Jointe&) = delete;
    Piece_Jointe& operator=(const Piece_Jointe&) = delete;

    // The path to hand for the document (absolute), asked once a run: the
    // document itself when both its path and its real path (links
    // resolved, as xdg-email resolves them) are plain, else a new copy;
    // "" when no copy could be made.
    QString Chemin(const QString& document);

private:
    QString copie(const QString& document);

    commun::Descripteur m_dossier;  // the run folder, locked while open
};

} // namespace automail

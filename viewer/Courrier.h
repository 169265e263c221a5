// The message-text operations of the verification: the header block of a
// message and what follows it, loading a signed content into the MIME
// reader, and writing out its attachments.
#pragma once

#include "MimeLecteur.h"

#include <QByteArray>
#include <QString>

namespace visualiseur {

// Writes a text as lines (each ended by CR LF) into the file, replacing it;
// raises commun::Erreur.
void Ecrit_Lignes(const QString& chemin, const QByteArray& texte);
// A whole file; raises "Impossible d'ouvrir le fichier %s".
QByteArray Lit_Fichier(const QString& chemin);
// The signed content as the reader takes it: the text as lines, a line
// holding "BOUNDARY=" (in any case) joined once with the next line when
// that one begins with a blank, its leading blanks removed.
QByteArray Contenu_Texte(const QByteArray& octets);

// The header block (the lines before the first empty line), or an empty
// text when the text holds none of "Mime-version", "Content-" and
// "Received:" (in any case). A text without an empty line gives all its
// lines but the last; a text of one line gives an empty text.
QByteArray Mail_Recup_Entete(const QByteArray& texte);
// What follows the header block and its empty line; the text as lines when
// it holds neither "Mime-version" nor "Content-". A text that begins with
// one empty line and then header lines loses that line too. A text of one
// line gives an empty text.
QByteArray Mail_Elim_Entete(const QByteArray& texte);
// Loads a message text into the reader, ended by a line holding ".".
void TransfertToIdMessage(MimeMessage& message, const QByteArray& texte);

// Where the attachments go: the document folder (created when missing),
// and the folder by content identifier, used only when it exists.
struct Dossiers_Pieces {
    QString temp;
    QString html;
};
// Writes the loaded message's attachments (not over a file already there;
// an empty one is removed) and returns, in mode "PJ", the local name of
// the last attachment whose file has content. In any other mode, a text
// part whose headers hold the mode gives its body. Raises commun::Erreur
// when an attachment cannot be written.
QString Mail_Parts_Decompose(const MimeMessage& message, const QString& mode,
                             const QByteArray& texte, const Dossiers_Pieces& dossiers);

// The size of a regular file (a link, a folder or nothing gives 0).
qint64 Fichier_Taille(const QString& chemin);

} // namespace visualiseur

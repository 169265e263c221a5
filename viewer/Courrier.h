// The message-text operations of the verification: the header block of a
// message and what follows it, loading a signed content into the MIME
// reader, and writing out its attachments.
#pragma once

#include "MimeLecteur.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace visualiseur {

// Writes a text as lines (each ended by CR LF) into the file, replacing it;
// raises commun::Erreur.
void Ecrit_Lignes(const QString& chemin, QByteArrayView texte);
// A whole file; raises "Impossible d'ouvrir le fichier %s".
QByteArray Lit_Fichier(const QString& chemin);
// The signed content as the reader takes it, rewritten in place: the text
// (up to its first NUL) as lines, each followed by LF, a line holding
// "BOUNDARY=" (in any case) joined once with the next line when that one
// begins with a blank, its leading blanks removed.
void Contenu_Texte(QByteArray& octets);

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
// The same lines as they stand in the text, not copied.
QByteArrayView Mail_Corps(const QByteArray& texte);
// Loads a message text into the reader, ended by a line holding "."; a
// text handed over (moved) is not copied.
void TransfertToIdMessage(MimeMessage& message, QByteArray texte);

// Where the attachments go: the document folder (created when missing),
// and the folder by content identifier, used only when it exists.
struct Dossiers_Pieces {
    QString temp;
    QString html;
};
// Writes the loaded message's attachments (not over a file already there;
// an empty one is removed; nothing when texte is false: the message text
// was empty) and returns, in mode "PJ", the local name of the last
// attachment whose file has content. In any other mode, a text part whose
// headers hold the mode gives its body. Raises commun::Erreur when an
// attachment cannot be written.
QString Mail_Parts_Decompose(const MimeMessage& message, const QString& mode, bool texte,
                             const Dossiers_Pieces& dossiers);

// The size of a regular file (a link, a folder or nothing gives 0).
qint64 Fichier_Taille(const QString& chemin);

} // namespace visualiseur

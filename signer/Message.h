// The MIME message that the signer signs: the file to sign as the base64
// attachment of a multipart/mixed message whose text peers rely on byte for
// byte, written through the working file in.txt; and the check of the file
// that openssl signs. No window.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QIODevice;

namespace signature {

// Working files of the message, in the program folder.
inline constexpr const char* kIn = "in.txt";
inline constexpr const char* kOut = "Out.txt";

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
// The message of the body and of the files of the list (one path a line)
// that exist, dated date: written into dossier's in.txt and read back as
// lines; Out.txt and in.txt go on every way out. Raises the platform's
// errors (a file that cannot be read, in.txt that cannot be made).
QByteArray Mail_Message(const QString& corps, const QString& fichiers, const QString& dossier,
                        const QDateTime& date);
// True when the message holds the attachment of the file at chemin.
bool Piece_Presente(const QByteArray& message, const QString& chemin);
// Writes the message text into the file as its lines, replacing it.
void Message_Sauve(const QString& chemin, const QByteArray& message);
// True when the file is an S/MIME entity whose header block (the lines up
// to the first empty line) declares "smime-type=signed-data".
bool Fichier_Signe(const QString& chemin);

} // namespace signature

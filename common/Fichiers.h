// The whole-file operations: a file into one zlib stream and back, and
// the block copy behind the signer's and the viewer's Copiefichier.
//
// All three stream through fixed buffers, whatever the file's size, and
// raise commun::Erreur with the platform's French texts.
#pragma once

#include "DossierSur.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace commun {

// Writes the destination as exactly one zlib stream (level 1, window 15,
// memory level 8, default strategy: header 78 01) of the whole source.
// "Impossible d'ouvrir le fichier %s" for a source that cannot be read,
// "Impossible de créer le fichier %s" for a destination that cannot be
// made; an existing destination is replaced only by a complete stream.
// A source that is the destination (the same file) is refused.
void Fichier_Compresse(const QString& source, const QString& destination);

// Inflates the first zlib stream of the source into the destination; bytes
// after the stream are ignored. zlib's own text for a stream that is not
// sound ("data error", cut short included; "need dictionary"; ...), and
// the destination then exists and is empty. With plafond >= 0, more than
// plafond inflated bytes stop the inflation the same way, with the text of
// Texte_Trop_Volumineux. A source that is the destination is refused.
void Fichier_Decompresse(const QString& source, const QString& destination,
                         qint64 plafond = -1);

// Copies the source in blocks of 2048 bytes. Nothing is done when both
// name the same file (names that differ only in case are two files). An
// existing destination is replaced only by a complete copy; a device (such
// as /dev/null) is written in place. Errors: the platform's input/output
// texts ("Fichier introuvable", "Erreur E/S %d", ...).
void Fichier_Copie(const QString& source, const QString& destination);

// The whole of a regular file (a link followed), read in pieces and never
// beyond plafond + 1 bytes, whatever size the file states. A folder or a
// file that cannot be opened: "Impossible d'ouvrir le fichier %s"; a pipe,
// a device or a socket is refused before anything is read
// (Erreur_Pas_Ordinaire), and a pipe's open never waits for a writer; more
// than plafond bytes raise texteTrop.
QByteArray Fichier_Lit_Borne(const QString& chemin, qint64 plafond, const QString& texteTrop);
// The same from a file already open (O_NONBLOCK for a pipe), chemin naming
// it in the messages.
QByteArray Ouvert_Lit_Borne(Descripteur fd, const QString& chemin, qint64 plafond, const QString& texteTrop);

// The text raised when an inflation passes its cap.
QString Texte_Trop_Volumineux(const QString& source, qint64 plafond);

// ------------------------------------------------------------- in memory

// The bytes as one zlib stream, as Fichier_Compresse writes a file.
QByteArray Zlib_Compresse(const QByteArray& donnees);

// The one inflate loop of the suite, behind Fichier_Decompresse and the
// in-memory forms: inflates the first zlib stream of the input that lire
// hands out piece by piece (an empty piece: no more input), handing its
// payload to ecrit piece by piece. zlib's own text for a stream that is
// not sound ("data error", cut short included; "need dictionary"; ...);
// with plafond >= 0, more than plafond inflated bytes raise texteTrop
// before they are handed out. Returns the count of input bytes the stream
// took; bytes after it are left alone.
qint64 Zlib_Inflate(const std::function<QByteArrayView()>& lire, qint64 plafond,
                    const QString& texteTrop,
                    const std::function<void(const char*, qsizetype)>& ecrit);
// The same over the bytes of flux.
qint64 Zlib_Inflate(const QByteArray& flux, qint64 plafond, const QString& texteTrop,
                    const std::function<void(const char*, qsizetype)>& ecrit);
// The payload of the first zlib stream of flux, under those rules; *lus,
// when given, receives the count of input bytes the stream took. The
// payload's buffer never grows beyond plafond; prevue, when given, tells
// from the payload's first piece the size to reserve at once (what its
// own header states; within plafond).
QByteArray Zlib_Decompresse(const QByteArray& flux, qint64 plafond, const QString& texteTrop,
                            qint64* lus = nullptr,
                            const std::function<qint64(QByteArrayView)>& prevue = {});

} // namespace commun

// The viewer's reader of MIME messages: what the verification needs of a
// signed content, and nothing more. It loads a message text, lists its
// parts in order (text parts and attachments), gives a text part's headers
// and body, an attachment's file name and content identifier, and saves an
// attachment's decoded bytes to a file.
//
// It is total: whatever the input, loading ends in time linear in the
// input's size, in memory bounded by it, and never raises; a construct it
// cannot read simply yields fewer parts.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace visualiseur {

struct MimePartie {
    enum Genre { Texte, PieceJointe };
    Genre genre = Texte;
    QByteArray entetes;    // the header lines, unfolded, each followed by CR LF
    QByteArray nomFichier; // attachment's file name as given, quotes removed (raw bytes)
    QByteArray contentId;  // the "Content-ID" header's value as given
    QByteArray encodage;   // Content-Transfer-Encoding, lower-case
    qsizetype debut = 0;   // the body: bytes [debut, fin) of the loaded text
    qsizetype fin = 0;
};

class MimeMessage {
public:
    // Limits that keep a hostile message from costing more than its size.
    static constexpr int kProfondeurMax = 8;
    static constexpr qsizetype kPartiesMax = 1000;
    static constexpr qsizetype kEntetesMax = 200;
    static constexpr qsizetype kEnteteTailleMax = 16384;

    // Forgets headers, body and parts of the previous load.
    void Efface();
    // Loads a message text: header lines, then the body, up to the first
    // line that holds a single "." (a line that begins with ".." loses one
    // "."). The text is rewritten in place: handed over (moved), it is not
    // copied. Never raises.
    void Charge(QByteArray texte) noexcept;

    qsizetype Nombre() const { return qsizetype(m_parties.size()); }
    const MimePartie& Partie(qsizetype i) const { return m_parties.at(size_t(i)); }
    // A part's decoded body as text, each line followed by CR LF.
    QByteArray Corps(qsizetype i) const;
    // Writes a part's decoded bytes into a new file (never over an existing
    // one, never through a link, without execute permission); raises
    // commun::Erreur when the file cannot be created or written.
    void Enregistre(qsizetype i, const QString& chemin) const;

private:
    qsizetype finLigne(qsizetype pos, qsizetype fin) const;
    void entite(qsizetype debut, qsizetype fin, int profondeur);
    template<typename Sortie> void decode(const MimePartie& p, Sortie&& sortie) const;

    QByteArray m_texte; // lines ended by LF alone
    std::vector<MimePartie> m_parties;
};

// The plain form of a name taken from a message: the text after its last
// "\", "/" or ":"; empty when that is empty, "." or "..".
QByteArray Nom_Simple(const QByteArray& nom);

// The name under which an attachment may be written on this system: the
// plain form, converted from the ANSI code page; a name holding control
// characters, or too long for a file name, becomes "Document" with the
// name's extension when that is short and plain. Empty when the plain
// form is empty.
QString Nom_Local(const QByteArray& nom);

} // namespace visualiseur

/*
 * Turns a message into a flat list of parts, each a range of one text buffer, and decodes a part
 * only when asked. Charge normalizes the text, then entite goes down through nested multiparts and
 * fills m_parties. Corps and Enregistre both run decode over a part's range, one into memory, the
 * other into a new file. The ranges mean something only for the text they were computed on, so
 * text and parts are emptied together. Nom_Simple and Nom_Local turn a name given by the message
 * into one usable in a folder.
 */
#include "MimeLecteur.h"

#include "DossierSur.h"
#include "MedOutil.h"
#include "Plateforme.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace visualiseur {

namespace {

char minuscule(char c)
{
    // Converts ASCII letters only, so the result does not depend on the locale and other bytes
    // pass unchanged.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

QByteArray minuscules(const QByteArray& t)
{
    QByteArray r = t;
    for (char& c : r)
        c = minuscule(c);
    return r;
}

bool blanc(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray rogne(const QByteArray& t)
{
    qsizetype a = 0;
    qsizetype b = t.size();
    while (a < b && blanc(t.at(a)))
        ++a;
    // Line ends are trimmed at the tail only; at the front just spaces and tabs go.
    while (b > a && (blanc(t.at(b - 1)) || t.at(b - 1) == '\r' || t.at(b - 1) == '\n'))
        --b;
    return t.mid(a, b - a);
}

// A structured header value: its first word (a type or a disposition) and
// its parameters. A quoted value is taken as it stands, except that \"
// stands for a quote: backslashes of Windows paths stay.
struct Valeur {
    QByteArray principal;
    // Kept in header order under lower-case names, duplicates included.
    std::vector<std::pair<QByteArray, QByteArray>> parametres;

    // The name must be given in lower case. The first of several equal names wins; an absent
    // parameter and an empty one both give an empty value.
    QByteArray parametre(const char* nom) const
    {
        for (const auto& p : parametres) {
            if (p.first == nom)
                return p.second;
        }
        return QByteArray();
    }
};

Valeur analyse(const QByteArray& texte)
{
    Valeur v;
    const qsizetype n = texte.size();
    qsizetype i = 0;
    qsizetype debut = 0;
    while (i < n && texte.at(i) != ';')
        ++i;
    v.principal = minuscules(rogne(texte.mid(debut, i - debut)));
    // At each turn i stands on a ";", which the first step eats; every branch below must leave it
    // on the next ";" or at the end. For attachment; filename="a;b.txt"; size=3 the turns give
    // filename = a;b.txt, then size = 3. Parameters beyond the 64th are ignored.
    while (i < n && v.parametres.size() < 64) {
        ++i; // the ";"
        while (i < n && blanc(texte.at(i)))
            ++i;
        debut = i;
        while (i < n && texte.at(i) != '=' && texte.at(i) != ';')
            ++i;
        const QByteArray nom = minuscules(rogne(texte.mid(debut, i - debut)));
        // A word without "=" is dropped; i already stands where the next turn expects it.
        if (i >= n || texte.at(i) == ';')
            continue;
        ++i; // the "="
        while (i < n && blanc(texte.at(i)))
            ++i;
        QByteArray valeur;
        if (i < n && texte.at(i) == '"') {
            ++i;
            // Inside quotes a ";" belongs to the value. Without a closing quote the value runs to
            // the end of the text.
            while (i < n && texte.at(i) != '"') {
                if (texte.at(i) == '\\' && i + 1 < n && texte.at(i + 1) == '"') {
                    valeur += '"';
                    i += 2;
                    continue;
                }
                valeur += texte.at(i);
                ++i;
            }
            if (i < n)
                ++i; // the closing quote
            // Whatever follows the closing quote is skipped up to the next ";".
            while (i < n && texte.at(i) != ';')
                ++i;
        } else {
            debut = i;
            while (i < n && texte.at(i) != ';')
                ++i;
            valeur = rogne(texte.mid(debut, i - debut));
        }
        if (!nom.isEmpty())
            v.parametres.emplace_back(nom, valeur);
    }
    return v;
}

// A parameter in the extended form of RFC 2231: nom*=charset'language'value
// with %XX escapes, or continued over nom*0, nom*1... (a "*" after the
// number marks an escaped section, the charset standing in the first).
// Its bytes in the system's code page; empty when the form is absent or
// its charset is not one that is read.
QByteArray parametreEtendu(const Valeur& v, const QByteArray& nom)
{
    const auto trouve = [&v](const QByteArray& n, QByteArray* valeur) {
        for (const auto& p : v.parametres) {
            if (p.first == n) {
                *valeur = p.second;
                return true;
            }
        }
        return false;
    };
    std::vector<std::pair<QByteArray, bool>> sections; // value, escaped
    QByteArray s;
    // The undivided form wins over numbered sections when both are there.
    if (trouve(nom + '*', &s)) {
        sections.emplace_back(s, true);
    } else {
        // Sections are looked up by number, so their order in the header does not matter; the
        // first missing number ends the value.
        for (int i = 0; i < 64; ++i) {
            const QByteArray n = nom + '*' + QByteArray::number(i);
            if (trouve(n + '*', &s))
                sections.emplace_back(s, true);
            else if (trouve(n, &s))
                sections.emplace_back(s, false);
            else
                break;
        }
    }
    QByteArray jeu;
    QByteArray octets;
    for (size_t i = 0; i < sections.size(); ++i) {
        // Example: name*0*=utf-8''a%20 and name*1=b.txt. The first section sets jeu to "utf-8" and
        // gives "a ", the second is added as it stands, and the result is "a b.txt".
        QByteArray valeur = sections[i].first;
        if (!sections[i].second) {
            octets += valeur;
            continue;
        }
        if (i == 0) {
            const qsizetype a = valeur.indexOf('\'');
            const qsizetype b = a < 0 ? -1 : valeur.indexOf('\'', a + 1);
            // An escaped first section must hold both quotes, even around an empty charset or
            // language; otherwise the whole value is refused.
            if (b < 0)
                return QByteArray();
            jeu = minuscules(valeur.left(a));
            valeur = valeur.mid(b + 1);
        }
        for (qsizetype j = 0; j < valeur.size(); ++j) {
            // A "%" not followed by two hexadecimal digits is kept as an ordinary character.
            const int octet = valeur.at(j) == '%' && j + 2 < valeur.size()
                ? commun::Octet_Hexa(valeur.at(j + 1), valeur.at(j + 2))
                : -1;
            if (octet >= 0) {
                octets += char(octet);
                j += 2;
            } else {
                octets += valeur.at(j);
            }
        }
    }
    // Converted only once all sections are joined, so a character whose bytes are split between
    // two sections still comes out whole.
    if (jeu == "utf-8" || jeu == "utf8")
        return commun::Texte_Ansi(QString::fromUtf8(octets));
    if (jeu.isEmpty() || jeu == "us-ascii" || jeu == "iso-8859-1" || jeu == "latin1" || jeu == "windows-1252")
        return octets;
    return QByteArray();
}

constexpr int valeurBase64(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Filled at compile time with one entry for each byte value, -1 for those outside the alphabet, so
// decode needs no range test.
struct TableBase64 {
    signed char v[256];
    constexpr TableBase64()
        : v()
    {
        for (int c = 0; c < 256; ++c)
            v[c] = static_cast<signed char>(valeurBase64(static_cast<char>(c)));
    }
    // The index is unsigned because a plain char above 127 may be negative.
    int operator[](unsigned char c) const { return v[c]; }
};
constexpr TableBase64 kBase64;

// Writes into a file descriptor through a buffer; raises on any failure.
class Ecrivain {
public:
    Ecrivain(int fd, const QString& chemin)
        : m_fd(fd)
        , m_chemin(chemin)
    {
    }
    // Gathers small pieces, such as the single lines decode hands over, and writes once 64 KB are
    // reached. What remains below that is written only by a final call of vide.
    void operator()(const char* octets, qsizetype taille)
    {
        m_tampon.append(octets, taille);
        if (m_tampon.size() >= 65536)
            vide();
    }
    void vide()
    {
        // Octets_Ecrit gives an error number, 0 meaning that the write succeeded.
        if (const int e = commun::Octets_Ecrit(m_fd, m_tampon.constData(), m_tampon.size()))
            commun::Erreur_ES(e);
        m_tampon.clear();
    }

private:
    // Borrowed: the caller opens and closes it.
    int m_fd;
    QString m_chemin;
    QByteArray m_tampon;
};

} // namespace

void MimeMessage::Efface()
{
    m_texte.clear();
    m_parties.clear();
}

qsizetype MimeMessage::finLigne(qsizetype pos, qsizetype fin) const
{
    const qsizetype n = m_texte.indexOf('\n', pos);
    // The search runs over the whole text, so an LF beyond fin is brought back to fin. A result
    // equal to fin therefore means that no line end was found inside the range.
    return (n < 0 || n > fin) ? fin : n;
}

void MimeMessage::Charge(QByteArray texte) noexcept
{
    try {
        Efface();
        // The text itself becomes the reader's, rewritten in place (nothing
        // it does makes it longer): lines separated by LF alone, dots
        // unstuffed, cut at the line that ends the message. The parts are
        // ranges of it.
        char* d = texte.data();
        const qsizetype n = texte.size();
        qsizetype w = 0;
        qsizetype i = 0;
        bool premiere = true;
        while (i < n) {
            qsizetype fin = i;
            while (fin < n && d[fin] != '\r' && d[fin] != '\n')
                ++fin;
            qsizetype debut = i;
            // Tested before dots are unstuffed, so only a line that is a lone dot as received ends
            // the message; the rest of the text is dropped.
            if (fin - i == 1 && d[i] == '.')
                break; // the end of the message
            // A line "..a" becomes ".a", while ".a" is left alone.
            if (fin - i >= 2 && d[i] == '.' && d[i + 1] == '.')
                ++debut;
            // The LF goes before each line except the first, so the text never ends with one from
            // its last line: "a", "..b", "." gives "a" LF ".b". It takes the place of a line end
            // already read, so writing never overtakes reading.
            if (!premiere)
                d[w++] = '\n';
            premiere = false;
            std::memmove(d + w, d + debut, size_t(fin - debut));
            w += fin - debut;
            // CR LF counts as one line end; a CR or an LF alone counts as well.
            if (fin < n && d[fin] == '\r' && fin + 1 < n && d[fin + 1] == '\n')
                ++fin;
            i = fin + 1;
        }
        texte.truncate(w);
        texte.squeeze();
        // Must come before the analysis, which reads m_texte and records positions in it.
        m_texte = std::move(texte);
        entite(0, m_texte.size(), 0);
    } catch (...) {
        // Memory ran out: the message yields no part.
        m_parties.clear();
    }
}

void MimeMessage::entite(qsizetype debut, qsizetype fin, int profondeur)
{
    const char* d = m_texte.constData();
    // Headers up to the first empty line; continuation lines unfolded.
    std::vector<QByteArray> entetes;
    qsizetype pos = debut;
    while (pos < fin) {
        const qsizetype f = finLigne(pos, fin);
        // A view on the text, not a copy: m_texte must not change while entite runs, recursive
        // calls included.
        const QByteArray l = QByteArray::fromRawData(d + pos, f - pos);
        pos = f < fin ? f + 1 : fin;
        if (l.isEmpty())
            break;
        if (blanc(l.at(0)) && !entetes.empty()) {
            // The continuation keeps its leading blank as separator. One that would push the
            // header over the limit is left out, and the header stays as it was.
            if (entetes.back().size() + l.size() <= kEnteteTailleMax)
                entetes.back() += l;
        } else if (qsizetype(entetes.size()) < kEntetesMax) {
            // Copied, as later continuation lines may be added to it.
            entetes.push_back(QByteArray(l.constData(), qMin(l.size(), kEnteteTailleMax)));
        }
    }
    // Just after the empty line, or at fin when there is none, which leaves an empty body.
    const qsizetype corps = pos;

    MimePartie p;
    Valeur type;
    Valeur disposition;
    for (const QByteArray& e : entetes) {
        p.entetes += e;
        p.entetes += "\r\n";
        const qsizetype deuxPoints = e.indexOf(':');
        // A line without a colon, or with nothing before it, stays in the header text but is not
        // interpreted.
        if (deuxPoints <= 0)
            continue;
        const QByteArray nom = minuscules(rogne(e.left(deuxPoints)));
        const QByteArray valeur = e.mid(deuxPoints + 1);
        // When a header is repeated, the last one counts, unlike a repeated parameter, where the
        // first does.
        if (nom == "content-type")
            type = analyse(valeur);
        else if (nom == "content-disposition")
            disposition = analyse(valeur);
        else if (nom == "content-transfer-encoding")
            p.encodage = minuscules(rogne(valeur));
        else if (nom == "content-id")
            p.contentId = rogne(valeur);
    }

    if (type.principal.startsWith("multipart/")) {
        const QByteArray frontiere = type.parametre("boundary");
        // A multipart is never listed as a part itself. Without a usable boundary, or nested too
        // deep, it yields nothing, and the depth limit also bounds the recursion.
        if (frontiere.isEmpty() || frontiere.size() > 200 || profondeur >= kProfondeurMax)
            return;
        const QByteArray ouvre = "--" + frontiere;
        // Negative until the first delimiter is met, so text in front of it belongs to no part.
        qsizetype debutPartie = -1;
        qsizetype j = corps;
        while (j < fin) {
            const qsizetype f = finLigne(j, fin);
            const QByteArray l = QByteArray::fromRawData(d + j, f - j);
            const qsizetype suivante = f < fin ? f + 1 : fin;
            if (l.startsWith(ouvre)) {
                QByteArray reste = l.mid(ouvre.size());
                const bool fermeture = reste.startsWith("--");
                if (fermeture)
                    reste = reste.mid(2);
                // Only blanks may follow the delimiter. With the boundary "abc", a line "--abcd"
                // leaves "d" and is plain content, which keeps apart nested boundaries that begin
                // alike.
                if (rogne(reste).isEmpty()) {
                    // The line end before a delimiter belongs to it.
                    if (debutPartie >= 0)
                        entite(debutPartie, qMax(debutPartie, j - 1), profondeur + 1);
                    // What follows the closing delimiter is ignored.
                    if (fermeture)
                        return;
                    debutPartie = suivante;
                }
            }
            j = suivante;
        }
        // No closing line: the last part runs to the end.
        if (debutPartie >= 0)
            entite(debutPartie, fin, profondeur + 1);
        return;
    }

    // The disposition's name is preferred to the type's, and plain forms to extended ones.
    p.nomFichier = disposition.parametre("filename");
    if (p.nomFichier.isEmpty())
        p.nomFichier = type.parametre("name");
    // Only a document named in no other way takes its extended name.
    if (p.nomFichier.isEmpty())
        p.nomFichier = parametreEtendu(disposition, "filename");
    if (p.nomFichier.isEmpty())
        p.nomFichier = parametreEtendu(type, "name");
    // A part without a Content-Type counts as text.
    const bool texte = type.principal.isEmpty() || type.principal.startsWith("text/");
    // A text part becomes an attachment as soon as it has a name or is declared one.
    const bool jointe = !p.nomFichier.isEmpty() || disposition.principal == "attachment" || !texte;
    // The body of a message that is not multipart is not one of its parts,
    // unless it is itself an attachment.
    if (profondeur == 0 && !jointe)
        return;
    // Parts past the limit are dropped without an error; those already listed stay.
    if (qsizetype(m_parties.size()) >= kPartiesMax)
        return;
    p.genre = jointe ? MimePartie::PieceJointe : MimePartie::Texte;
    p.debut = corps;
    p.fin = qMax(corps, fin);
    m_parties.push_back(std::move(p));
}

// Hands the content to sortie piece by piece. A piece lies in a local buffer or in m_texte and is
// valid only during the call, so sortie must copy or write it at once.
template<typename Sortie>
void MimeMessage::decode(const MimePartie& p, Sortie&& sortie) const
{
    if (p.encodage == "base64") {
        quint32 accumule = 0;
        int bits = 0;
        char octets[3 * 1024];
        qsizetype n = 0;
        const char* d = m_texte.constData();
        for (qsizetype i = p.debut; i < p.fin; ++i) {
            const int v = kBase64[static_cast<unsigned char>(d[i])];
            if (v < 0)
                continue; // padding, blanks and stray characters
            // Six bits come in per character and a byte goes out once eight are there. For "TWFu",
            // T = 19 and W = 22 make 1238; shifted right by the 4 spare bits this is 77, "M", and
            // the rest gives "an". Older bits run off the top of the 32 without harm, as fewer
            // than 14 are ever needed.
            accumule = (accumule << 6) | quint32(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                octets[n++] = char((accumule >> bits) & 0xFF);
                if (n == qsizetype(sizeof octets)) {
                    sortie(octets, n);
                    n = 0;
                }
            }
        }
        // Passes on the last, partly filled buffer. Leftover bits are dropped: "TQ==" gives "M"
        // and leaves 4.
        if (n > 0)
            sortie(octets, n);
        return;
    }
    const bool qp = p.encodage == "quoted-printable";
    for (qsizetype i = p.debut; i < p.fin;) {
        const qsizetype f = finLigne(i, p.fin);
        const QByteArray l = QByteArray::fromRawData(m_texte.constData() + i, f - i);
        // The last line of the range gets no line end, since the one before a delimiter was
        // already left out of the part.
        const bool derniere = f >= p.fin;
        i = f + 1;
        // Any encoding other than base64 and quoted-printable passes as it stands, except that the
        // LF left by Charge becomes CR LF again.
        if (!qp) {
            sortie(l.constData(), l.size());
            if (!derniere)
                sortie("\r\n", 2);
            continue;
        }
        QByteArray r;
        r.reserve(l.size());
        bool coupure = false;
        for (qsizetype j = 0; j < l.size(); ++j) {
            const char c = l.at(j);
            if (c != '=') {
                r += c;
                continue;
            }
            // Blanks after the "=" are allowed, as some may have been added on the way. "ab="
            // followed by "cd" gives "abcd", without a line end between.
            if (rogne(l.mid(j + 1)).isEmpty()) {
                coupure = true; // a soft line break
                break;
            }
            // "=41" gives "A"; a "=" without two hexadecimal digits after it is kept as a plain
            // character.
            const int octet = j + 2 < l.size() ? commun::Octet_Hexa(l.at(j + 1), l.at(j + 2)) : -1;
            if (octet >= 0) {
                r += char(octet);
                j += 2;
            } else {
                r += c;
            }
        }
        sortie(r.constData(), r.size());
        if (!derniere && !coupure)
            sortie("\r\n", 2);
    }
}

QByteArray MimeMessage::Corps(qsizetype i) const
{
    QByteArray octets;
    decode(Partie(i), [&octets](const char* d, qsizetype n) { octets.append(d, n); });
    // An empty body stays empty instead of becoming one blank line.
    if (octets.isEmpty())
        return octets;
    // As lines, each followed by CR LF.
    QByteArray texte;
    texte.reserve(octets.size() + 2);
    for (qsizetype j = 0; j < octets.size(); ++j) {
        const char c = octets.at(j);
        if (c == '\r' || c == '\n') {
            texte += "\r\n";
            // Skips the LF of a CR LF pair, which would otherwise count as a second line end.
            if (c == '\r' && j + 1 < octets.size() && octets.at(j + 1) == '\n')
                ++j;
        } else {
            texte += c;
        }
    }
    if (!texte.endsWith("\r\n"))
        texte += "\r\n";
    return texte;
}

void MimeMessage::Enregistre(qsizetype i, const QString& chemin) const
{
    const MimePartie& p = Partie(i);
    const QByteArray nom = QFile::encodeName(chemin);
    // O_EXCL makes the call fail if the name exists in any form, a link included, so nothing is
    // overwritten; the new file is readable and writable by its owner only.
    commun::Descripteur fd(::open(nom.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Outside the try block, because a file that could not be created here must not be unlinked
    // either.
    if (!fd.valide())
        commun::Erreur_Creation(chemin);
    try {
        Ecrivain ecrivain(fd.fd(), chemin);
        decode(p, ecrivain);
        // Writes what is still in the buffer; without it, a document under 64 KB would end up
        // empty.
        ecrivain.vide();
        // Some write errors are reported only at closing, so its result is checked as well.
        if (const int e = fd.ferme())
            commun::Erreur_ES(e);
    } catch (...) {
        // The file was created by this call, so removing it takes away nothing older and leaves no
        // truncated document behind.
        fd.ferme();
        ::unlink(nom.constData());
        throw;
    }
}

QByteArray Nom_Simple(const QByteArray& nom)
{
    qsizetype coupe = -1;
    for (qsizetype i = 0; i < nom.size(); ++i) {
        const char c = nom.at(i);
        if (c == '\\' || c == '/' || c == ':')
            coupe = i;
    }
    // Both Windows and Unix separators cut: "C:\dir\a.txt" gives "a.txt". With no separator, coupe
    // is -1 and the whole name is kept; a name ending in a separator gives an empty one.
    const QByteArray simple = nom.mid(coupe + 1);
    if (simple.isEmpty() || simple == "." || simple == "..")
        return QByteArray();
    return simple;
}

QString Nom_Local(const QByteArray& nom)
{
    const QByteArray simple = Nom_Simple(nom);
    if (simple.isEmpty())
        return QString();
    bool sur = true;
    for (const char c : simple) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            sur = false;
    }
    const QString local = commun::Ansi_Texte(simple);
    // The length is measured after encoding, since the usual file systems limit a name to 255
    // bytes, not characters: 200 letters "é" take 400 bytes in UTF-8.
    if (sur && QFile::encodeName(local).size() <= 255)
        return local;
    // The extension is kept when it is short and plain, so that the
    // desktop still knows what kind of document it is.
    QString repli = QStringLiteral("Document");
    const qsizetype point = simple.lastIndexOf('.');
    if (point >= 0) {
        const QByteArray ext = simple.mid(point + 1);
        // An overlong name ending in ".pdf" gives "Document.pdf"; an extension with a blank or
        // over 10 characters leaves just "Document".
        bool simpleExt = !ext.isEmpty() && ext.size() <= 10;
        for (const char c : ext) {
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
                simpleExt = false;
        }
        if (simpleExt)
            repli += QLatin1Char('.') + QString::fromLatin1(ext);
    }
    return repli;
}

} // namespace visualiseur

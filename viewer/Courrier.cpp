/*
 * Separates a message's header block from its body, brings line ends to one form, and moves texts
 * between files, memory and the MIME reader. Mail_Corps finds where the body starts and
 * Mail_Elim_Entete copies from there. Attachments take two steps: TransfertToIdMessage loads a
 * MimeMessage, then Mail_Parts_Decompose walks its parts and writes them out. The views and line
 * records point into the caller's text, which must outlive them and stay unchanged meanwhile.
 */
#include "Courrier.h"

#include "Lignes.h"
#include "Plateforme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>


namespace visualiseur {

namespace {

using commun::Ligne;

// Searches with the letters a to z upper-cased, without copying the text.
bool contient(const char* d, qsizetype n, const char* motif)
{
    // The pattern must already be in upper case, since only the text's letters are converted. An
    // empty pattern is found in any text, even an empty one, so callers that may have one test for
    // it first.
    const qsizetype m = qsizetype(qstrlen(motif));
    for (qsizetype i = 0; i + m <= n; ++i) {
        qsizetype j = 0;
        for (; j < m; ++j) {
            char c = d[i + j];
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            if (c != motif[j])
                break;
        }
        if (j == m)
            return true;
    }
    return false;
}

bool contient(const QByteArray& t, const char* motif)
{
    return contient(t.constData(), t.size(), motif);
}

bool present(const QString& chemin)
{
    // lstat does not follow links, so a link whose target is gone still counts as present and
    // nothing is written under that name.
    struct stat s;
    return ::lstat(QFile::encodeName(chemin).constData(), &s) == 0;
}

} // namespace

QByteArray Mail_Recup_Entete(const QByteArray& t)
{
    if (t.isEmpty())
        return t;
    if (!contient(t, "MIME-VERSION") && !contient(t, "CONTENT-") && !contient(t, "RECEIVED:"))
        return QByteArray();
    const char* fin = t.constData() + t.size();
    const char* p = t.constData();
    // The lines before the first empty one; without one, all but the last.
    const char* finEntete = p;
    while (p < fin) {
        const Ligne l = commun::Ligne_Suivante(p, fin);
        if (l.taille == 0)
            break;
        if (l.suite >= fin)
            break; // the last line, never empty: it is not taken
        // Moves only past a non-empty line that has text after it. For "A: 1", "B: 2", an empty
        // line and "corps", it stops after "B: 2", and those two lines are returned, each with CR
        // LF.
        finEntete = l.suite;
        p = l.suite;
    }
    QByteArray r;
    commun::Lignes_CRLF_Ajoute(r, t.constData(), finEntete);
    return r;
}

QByteArrayView Mail_Corps(const QByteArray& t)
{
    if (t.isEmpty())
        return t;
    const char* fin = t.constData() + t.size();
    if (!contient(t, "MIME-VERSION") && !contient(t, "CONTENT-"))
        return t;
    Ligne l = commun::Ligne_Suivante(t.constData(), fin);
    // One empty line in front would otherwise pass for the end of the headers; it is skipped only
    // when the second line looks like a header.
    if (l.taille == 0 && l.suite < fin) {
        const Ligne deuxieme = commun::Ligne_Suivante(l.suite, fin);
        if (contient(deuxieme.debut, deuxieme.taille, "MIME-VERSION")
            || contient(deuxieme.debut, deuxieme.taille, "CONTENT-"))
            l = deuxieme;
    }
    // Leading lines go until the first empty one, or until one is left.
    do {
        if (l.taille > 0) {
            if (l.suite >= fin)
                return QByteArrayView(); // a single header line: nothing follows it
            l = commun::Ligne_Suivante(l.suite, fin);
        }
    } while (!(l.taille == 0 || l.suite >= fin));
    // Stopped on an empty line, the body starts after it. Stopped on the last line, that line is
    // itself the body: "Content-Type: x" followed by "abc" gives "abc", the very line that
    // Mail_Recup_Entete leaves out.
    const char* debut = l.taille == 0 ? l.suite : l.debut;
    return QByteArrayView(debut, fin);
}

QByteArray Mail_Elim_Entete(const QByteArray& t)
{
    const QByteArrayView corps = Mail_Corps(t);
    QByteArray r;
    commun::Lignes_CRLF_Ajoute(r, corps.begin(), corps.end());
    return r;
}

void Contenu_Texte(QByteArray& octets)
{
    // Rewritten in place: no line grows but the last, by the line end it
    // may lack.
    const qsizetype nul = octets.indexOf('\0');
    char* d = octets.data();
    const char* p = d;
    const char* fin = p + (nul < 0 ? octets.size() : nul);
    qsizetype w = 0;
    bool finale = false; // the last line, which had no line end
    const auto copie = [&](const char* s, qsizetype n) {
        // Source and target lie in the same buffer and may overlap, hence memmove. The write
        // position never passes the read position, because a line gets its LF back only if it had
        // a line end of its own.
        std::memmove(d + w, s, size_t(n));
        w += n;
    };
    while (p < fin) {
        Ligne l = commun::Ligne_Suivante(p, fin);
        p = l.suite;
        // Only lines holding "=" can hold the parameter: base64 lines rarely do.
        const bool frontiere =
            p < fin && std::memchr(l.debut, '=', size_t(l.taille)) && contient(l.debut, l.taille, "BOUNDARY=");
        copie(l.debut, l.taille);
        if (frontiere) {
            const Ligne suite = commun::Ligne_Suivante(p, fin);
            if (suite.taille > 0 && (suite.debut[0] == ' ' || suite.debut[0] == '\t')) {
                qsizetype b = 0;
                while (b < suite.taille && (suite.debut[b] == ' ' || suite.debut[b] == '\t'))
                    ++b;
                copie(suite.debut + b, suite.taille - b);
                // From here the joined line counts as the current one, so the test below looks at
                // its line end and the loop goes on after it. A line ending in "boundary="
                // followed by a line of one blank and "abc" becomes "boundary=abc".
                l = suite;
                p = suite.suite;
            }
        }
        if (l.debut + l.taille < l.suite)
            d[w++] = '\n';
        else
            finale = true;
    }
    octets.truncate(w);
    // Added only after the cut, by append, because the buffer may have no room left for one more
    // byte.
    if (finale)
        octets.append('\n');
}

void Ecrit_Lignes(const QString& chemin, QByteArrayView t)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        commun::Erreur_Creation(chemin);
    const qsizetype nul = t.indexOf('\0');
    const char* p = t.constData();
    const char* fin = p + (nul < 0 ? t.size() : nul);
    commun::Lignes_Parcourt(p, fin, [&f](const char* d, qsizetype n) {
        // A short write is reported as a full disk, whatever its cause.
        if (n > 0 && f.write(d, n) != n)
            commun::Erreur_ES(ENOSPC);
    });
    // QFile buffers its writes, so a failure may first show here; closing without this test would
    // lose it.
    if (!f.flush())
        commun::Erreur_ES(ENOSPC);
    f.close();
}

QByteArray Lit_Fichier(const QString& chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        commun::Erreur_Ouverture(chemin);
    return f.readAll();
}

void TransfertToIdMessage(MimeMessage& message, QByteArray t)
{
    message.Efface();
    // The leading line end puts the dot on a line of its own even when the text does not end with
    // one; Charge stops at that line.
    t.append("\r\n.\r\n");
    message.Charge(std::move(t));
}

QString Mail_Parts_Decompose(const MimeMessage& message, const QString& mode, bool texte,
                             const Dossiers_Pieces& dossiers)
{
    QString resultat;
    QDir().mkpath(dossiers.temp);
    const QByteArray modeMaj = mode.toUpper().toLatin1();
    for (qsizetype i = 0; i < message.Nombre(); ++i) {
        const MimePartie& p = message.Partie(i);
        if (p.genre == MimePartie::Texte) {
            // Only an attachment's name may name the document: in mode "PJ"
            // no text part's body is taken.
            if (mode != QLatin1String("PJ") && !modeMaj.isEmpty() && contient(p.entetes, modeMaj.constData()))
                resultat = commun::Ansi_Texte(message.Corps(i));
            continue;
        }
        // Reduced to a single name without folders, so the file lands directly in dossiers.temp
        // whatever path the message gives.
        const QString nom = Nom_Local(p.nomFichier);
        QByteArray id = p.contentId;
        // "<image1@x>" becomes "image1@x", the form without brackets under which the file is
        // stored.
        id.replace('<', QByteArray()).replace('>', QByteArray());
        const QString identifiant = Nom_Local(id);
        const QString cheminTemp = commun::Chemin(dossiers.temp, nom);
        if (texte) {
            if (!identifiant.isEmpty() && !dossiers.html.isEmpty() && QFileInfo(dossiers.html).isDir()) {
                const QString cheminHtml = commun::Chemin(dossiers.html, identifiant);
                if (!present(cheminHtml))
                    message.Enregistre(i, cheminHtml);
            }
            // Enregistre raises on an existing file, so the test comes first. Of two attachments
            // with the same name, the first is kept.
            if (!nom.isEmpty() && !present(cheminTemp)) {
                message.Enregistre(i, cheminTemp);
                if (Fichier_Taille(cheminTemp) <= 0)
                    QFile::remove(cheminTemp);
            }
        }
        // Looks at the file on disk, not at what this pass wrote, so a file from an earlier pass
        // counts too, even when texte is false. Each later match replaces the result.
        if (mode == QLatin1String("PJ") && !nom.isEmpty() && Fichier_Taille(cheminTemp) > 0)
            resultat = nom;
    }
    return resultat;
}

qint64 Fichier_Taille(const QString& chemin)
{
    struct stat s;
    // With lstat a link is seen as a link, not as its target, and so falls under the 0 of
    // everything that is not a regular file.
    if (::lstat(QFile::encodeName(chemin).constData(), &s) != 0 || !S_ISREG(s.st_mode))
        return 0;
    return qint64(s.st_size);
}

} // namespace visualiseur

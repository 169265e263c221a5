#include "Courrier.h"

#include "Plateforme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>


namespace visualiseur {

namespace {

// The next line of [d, fin) from p: its length, and where the line after it
// starts. Lines end at CR, LF or CR LF.
struct Ligne {
    const char* debut = nullptr;
    qsizetype taille = 0;
    const char* suite = nullptr;
};

Ligne ligne(const char* p, const char* fin)
{
    // memchr is much faster than a loop over each byte on long texts.
    const char* e = static_cast<const char*>(std::memchr(p, '\n', size_t(fin - p)));
    if (!e)
        e = fin;
    if (const void* cr = std::memchr(p, '\r', size_t(e - p)))
        e = static_cast<const char*>(cr);
    Ligne l{p, e - p, e};
    if (e < fin) {
        l.suite = e + 1;
        if (*e == '\r' && e + 1 < fin && e[1] == '\n')
            ++l.suite;
    }
    return l;
}

// Hands out the lines of [p, fin), each followed by CR LF, to ecrit(data,
// size): runs of lines already ended by CR LF go out as they stand, so
// that a large text is neither copied nor handled line by line.
template <typename Ecrit>
void parLignes(const char* p, const char* fin, Ecrit&& ecrit)
{
    const char* suite = p;
    while (p < fin) {
        const Ligne l = ligne(p, fin);
        p = l.suite;
        const char* finLigne = l.debut + l.taille;
        if (p - finLigne == 2)
            continue;
        ecrit(suite, finLigne - suite);
        ecrit("\r\n", 2);
        suite = p;
    }
    ecrit(suite, p - suite);
}

// Appends the lines of [p, fin), each followed by CR LF.
void ajouteLignes(QByteArray& r, const char* p, const char* fin)
{
    r.reserve(r.size() + (fin - p) + (fin - p) / 32 + 2);
    parLignes(p, fin, [&r](const char* d, qsizetype n) { r.append(d, n); });
}

// Searches with the letters a to z upper-cased, without copying the text.
bool contient(const char* d, qsizetype n, const char* motif)
{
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
    struct stat s;
    return ::lstat(QFile::encodeName(chemin).constData(), &s) == 0;
}

} // namespace

QByteArray Texte_Lignes(const QByteArray& octets)
{
    const qsizetype nul = octets.indexOf('\0');
    const char* d = octets.constData();
    QByteArray r;
    ajouteLignes(r, d, d + (nul < 0 ? octets.size() : nul));
    return r;
}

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
        const Ligne l = ligne(p, fin);
        if (l.taille == 0)
            break;
        if (l.suite >= fin)
            break; // the last line, never empty: it is not taken
        finEntete = l.suite;
        p = l.suite;
    }
    QByteArray r;
    ajouteLignes(r, t.constData(), finEntete);
    return r;
}

QByteArray Mail_Elim_Entete(const QByteArray& t)
{
    if (t.isEmpty())
        return t;
    const char* fin = t.constData() + t.size();
    QByteArray r;
    if (!contient(t, "MIME-VERSION") && !contient(t, "CONTENT-")) {
        ajouteLignes(r, t.constData(), fin);
        return r;
    }
    Ligne l = ligne(t.constData(), fin);
    if (l.taille == 0 && l.suite < fin) {
        const Ligne deuxieme = ligne(l.suite, fin);
        if (contient(deuxieme.debut, deuxieme.taille, "MIME-VERSION")
            || contient(deuxieme.debut, deuxieme.taille, "CONTENT-"))
            l = deuxieme;
    }
    // Leading lines go until the first empty one, or until one is left.
    do {
        if (l.taille > 0) {
            if (l.suite >= fin)
                return QByteArray(); // a single header line: nothing follows it
            l = ligne(l.suite, fin);
        }
    } while (!(l.taille == 0 || l.suite >= fin));
    const char* debut = l.taille == 0 ? l.suite : l.debut;
    ajouteLignes(r, debut, fin);
    return r;
}

QByteArray Contenu_Texte(const QByteArray& octets)
{
    const qsizetype nul = octets.indexOf('\0');
    const char* p = octets.constData();
    const char* fin = p + (nul < 0 ? octets.size() : nul);
    QByteArray m;
    m.reserve((fin - p) + (fin - p) / 32 + 2);
    while (p < fin) {
        Ligne l = ligne(p, fin);
        m.append(l.debut, l.taille);
        p = l.suite;
        // Only lines holding "=" can hold the parameter: base64 lines rarely do.
        if (p < fin && std::memchr(l.debut, '=', size_t(l.taille)) && contient(l.debut, l.taille, "BOUNDARY=")) {
            const Ligne suite = ligne(p, fin);
            if (suite.taille > 0 && (suite.debut[0] == ' ' || suite.debut[0] == '\t')) {
                qsizetype b = 0;
                while (b < suite.taille && (suite.debut[b] == ' ' || suite.debut[b] == '\t'))
                    ++b;
                m.append(suite.debut + b, suite.taille - b);
                p = suite.suite;
            }
        }
        m.append("\r\n", 2);
    }
    return m;
}

void Ecrit_Lignes(const QString& chemin, const QByteArray& t)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        commun::Erreur_Creation(chemin);
    const qsizetype nul = t.indexOf('\0');
    const char* p = t.constData();
    const char* fin = p + (nul < 0 ? t.size() : nul);
    parLignes(p, fin, [&f](const char* d, qsizetype n) {
        if (n > 0 && f.write(d, n) != n)
            commun::Erreur_ES(ENOSPC);
    });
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

void TransfertToIdMessage(MimeMessage& message, const QByteArray& t)
{
    message.Efface();
    message.Charge(t + "\r\n.\r\n");
}

QString Mail_Parts_Decompose(const MimeMessage& message, const QString& mode, const QByteArray& t,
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
        const QString nom = Nom_Local(p.nomFichier);
        QByteArray id = p.contentId;
        id.replace('<', QByteArray()).replace('>', QByteArray());
        const QString identifiant = Nom_Local(id);
        const QString cheminTemp = commun::Chemin(dossiers.temp, nom);
        if (!t.isEmpty()) {
            if (!identifiant.isEmpty() && !dossiers.html.isEmpty() && QFileInfo(dossiers.html).isDir()) {
                const QString cheminHtml = commun::Chemin(dossiers.html, identifiant);
                if (!present(cheminHtml))
                    message.Enregistre(i, cheminHtml);
            }
            if (!nom.isEmpty() && !present(cheminTemp)) {
                message.Enregistre(i, cheminTemp);
                if (Fichier_Taille(cheminTemp) <= 0)
                    QFile::remove(cheminTemp);
            }
        }
        if (mode == QLatin1String("PJ") && !nom.isEmpty() && Fichier_Taille(cheminTemp) > 0)
            resultat = nom;
    }
    return resultat;
}

qint64 Fichier_Taille(const QString& chemin)
{
    struct stat s;
    if (::lstat(QFile::encodeName(chemin).constData(), &s) != 0 || !S_ISREG(s.st_mode))
        return 0;
    return qint64(s.st_size);
}

} // namespace visualiseur

#include "Courrier.h"

#include "Plateforme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace visualiseur {

namespace {

using Lignes = std::vector<std::pair<qsizetype, qsizetype>>; // start, length

Lignes decoupe(const QByteArray& t)
{
    Lignes lignes;
    const char* d = t.constData();
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype f = i;
        while (f < n && d[f] != '\r' && d[f] != '\n')
            ++f;
        lignes.emplace_back(i, f - i);
        if (f < n && d[f] == '\r' && f + 1 < n && d[f + 1] == '\n')
            ++f;
        i = f + 1;
    }
    return lignes;
}

QByteArray texte(const QByteArray& t, const Lignes& lignes, size_t de, size_t a)
{
    qsizetype taille = 0;
    for (size_t i = de; i < a; ++i)
        taille += lignes[i].second + 2;
    QByteArray r;
    r.reserve(taille);
    for (size_t i = de; i < a; ++i) {
        r.append(t.constData() + lignes[i].first, lignes[i].second);
        r.append("\r\n", 2);
    }
    return r;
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
    const QByteArray t = nul < 0 ? octets : octets.left(nul);
    const Lignes lignes = decoupe(t);
    return texte(t, lignes, 0, lignes.size());
}

QByteArray Mail_Recup_Entete(const QByteArray& t)
{
    if (t.isEmpty())
        return t;
    if (!contient(t, "MIME-VERSION") && !contient(t, "CONTENT-") && !contient(t, "RECEIVED:"))
        return QByteArray();
    const Lignes lignes = decoupe(t);
    size_t fin = 0;
    while (fin < lignes.size() && lignes[fin].second > 0)
        ++fin;
    if (fin == lignes.size()) // no empty line: every line but the last
        fin = lignes.empty() ? 0 : lignes.size() - 1;
    return texte(t, lignes, 0, fin);
}

QByteArray Mail_Elim_Entete(const QByteArray& t)
{
    if (t.isEmpty())
        return t;
    const Lignes lignes = decoupe(t);
    if (!contient(t, "MIME-VERSION") && !contient(t, "CONTENT-"))
        return texte(t, lignes, 0, lignes.size());
    const size_t n = lignes.size();
    auto vide = [&](size_t i) { return lignes[i].second == 0; };
    size_t k = 0;
    if (n > 1 && vide(0)) {
        const char* d = t.constData() + lignes[1].first;
        if (contient(d, lignes[1].second, "MIME-VERSION") || contient(d, lignes[1].second, "CONTENT-"))
            k = 1;
    }
    // Leading lines go until the first empty one, or until one is left.
    do {
        if (!vide(k))
            ++k;
        if (k >= n)
            return QByteArray(); // a single header line: nothing follows it
    } while (!(vide(k) || n - k == 1));
    if (vide(k))
        ++k;
    return texte(t, lignes, k, n);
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

// Any bytes as a signed content: the reader loads, lists and decodes
// without crashing, looping or growing without bound.
#include "Courrier.h"
#include "Lignes.h"
#include "MimeLecteur.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray texte(reinterpret_cast<const char*>(data), qsizetype(size));
    visualiseur::MimeMessage m;
    visualiseur::TransfertToIdMessage(m, texte);
    for (qsizetype i = 0; i < m.Nombre(); ++i) {
        const visualiseur::MimePartie& p = m.Partie(i);
        if (m.Corps(i).size() > 4 * texte.size() + 16)
            __builtin_trap();
        const QString nom = visualiseur::Nom_Local(p.nomFichier);
        if (nom.contains(QLatin1Char('/')) || nom == QLatin1String(".") || nom == QLatin1String(".."))
            __builtin_trap();
        visualiseur::Nom_Local(p.contentId);
    }
    // The content rewritten in place, as the verification reads it: never
    // longer than one line end more, no CR left; then handed over.
    QByteArray contenu = texte;
    visualiseur::Contenu_Texte(contenu);
    if (contenu.size() > texte.size() + 1 || contenu.contains('\r'))
        __builtin_trap();
    visualiseur::TransfertToIdMessage(m, std::move(contenu));
    visualiseur::Mail_Recup_Entete(texte);
    visualiseur::Mail_Elim_Entete(texte);
    commun::Lignes_CRLF(texte);
    return 0;
}

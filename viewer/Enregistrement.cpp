/*
 * Builds the command line and the description that make the viewer the desktop's opener of .tvs
 * files, and leaves composing and writing the files to commun.
 */
#include "Enregistrement.h"

#include "Bureau.h"

namespace visualiseur {

QString Commande_Bureau(const QString& programme)
{
    // %f stays outside the quotes: the desktop-entry rules do not allow a field code inside a
    // quoted argument.
    return commun::Exec_Guillemets(programme) + QStringLiteral(" %f");
}

void Tvs_Enregistre(const QString& programme, const QString& icone)
{
    // *.tvs in any case: globs ignore case unless told otherwise.
    const commun::Type_Bureau tvs{QString::fromLatin1(kTypeTvs),
                                  QStringLiteral("*.tvs"),
                                  QStringLiteral("Fichier TAV-Signature"),
                                  QStringLiteral("tav-signature.xml"),
                                  QString::fromLatin1(kEntreeBureau),
                                  QStringLiteral("TAV-Visualiseur"),
                                  QStringLiteral("Vérification d'un fichier TAV-Signature")};
    commun::Enregistrement_Ecrit(commun::Enregistrement_Textes(tvs, programme, icone));
}

} // namespace visualiseur

// The viewer as the desktop's opener of .tvs files, for the user: a
// shared-mime-info type for *.tvs, a desktop entry that starts the viewer
// with the file, and that entry as the type's default application.
#pragma once

#include <QString>

namespace visualiseur {

inline constexpr const char* kTypeTvs = "application/x-tav-signature";
inline constexpr const char* kEntreeBureau = "tav-visualiseur.desktop";

// Writes (only what differs) $XDG_DATA_HOME/mime/packages/tav-signature.xml,
// $XDG_DATA_HOME/applications/tav-visualiseur.desktop and the default in
// $XDG_CONFIG_HOME/mimeapps.list, then refreshes the user's type database
// when the type was new. Raises commun::Erreur for a refused write.
void Tvs_Enregistre(const QString& programme, const QString& icone);

// The Exec= value that starts programme with one file: the path quoted by
// the desktop-entry rules, then %f.
QString Commande_Bureau(const QString& programme);

} // namespace visualiseur

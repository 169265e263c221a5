// The working folders of the program folder and the private folder that
// stands in for one that cannot be used.
//
// A working folder (the editor's page store, the viewer's @Temp) that is a
// link or not a folder is neither emptied nor used: the run says so and
// works in a private folder of the system's temporary folder instead, that
// no one else enters and that goes at the run's end. Such a folder is named
// <prefix>-<pid>-XXXXXX, so that a later start knows those whose run has
// died (killed, or kept on purpose) and removes them.
#pragma once

#include <QString>

namespace commun {

// How a working folder of the program folder stands once prepared.
enum class Etat_Dossier {
    Utilisable, // a real folder, there before or just made
    Refuse,     // a link, or not a folder: neither emptied nor used
    Absent,     // missing, and it could not be made
};
// Makes the working folder when it is missing (its last level only), then
// looks at what stands at its path without following a link.
Etat_Dossier Dossier_Travail_Prepare(const QString& chemin);

// The message that tells the user a working folder (named as "@Temp") is
// refused.
QString Texte_Dossier_Refuse(const QString& nom);

// This run's private folder: made in the system's temporary folder, open to
// its owner alone, and removed with all it holds when the object goes.
class Dossier_Prive {
public:
    explicit Dossier_Prive(const QString& prefixe);
    ~Dossier_Prive();
    Dossier_Prive(const Dossier_Prive&) = delete;
    Dossier_Prive& operator=(const Dossier_Prive&) = delete;

    // Absolute, ending with "/"; empty when none could be made.
    QString Chemin() const { return m_chemin; }
    // The folder stays after the run, for a later start to remove.
    void Garde() { m_garde = true; }

private:
    QString m_chemin;
    bool m_garde = false;
};

// Removes from the system's temporary folder the private folders of the
// prefix whose run is gone: only a real folder (not a link) named
// <prefixe>-<pid>-XXXXXX, owned by this user, for a pid that no process has
// any more.
void Dossiers_Prives_Nettoie(const QString& prefixe);

} // namespace commun

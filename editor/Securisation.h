// The "Sécurisation" menu: the document burnt flat, written under a name
// the user chooses, and handed to the signer, to the mail program, or to
// the signer and then, once it has signed, to the mail program.
#pragma once

#include <QString>
#include <QStringList>

namespace cerfa {

class TForm1;

inline constexpr char Programme_Signature[] = "TAVSignature.exe";
inline constexpr char Programme_Courrier[] = "TAVAutoMail.exe";

inline constexpr char Texte_Non_Signe[] = "    Le document n'a pas été signé ...    ";
inline constexpr char Texte_Non_Signe_Rien_Envoye[] =
    "    Le document n'a pas été signé : rien n'est envoyé ...    ";
// "    Programme <name> introuvable ...    "
QString Texte_Introuvable(const QString& programmeWindows);

enum class Envoi { Signature, Courrier, SignatureCourrier };

// The one procedure behind the three commands.
void Securisation_Execute(TForm1& form1, Envoi envoi);

// Fills the editor's three slots.
void Securisation_Installe();

} // namespace cerfa

// What the editor's later units plug into the window: the card lookups and
// the input file run by the loader, and the commands of the menus they own.
// An empty slot does nothing.
//
// The slots are filled by calls, in one place: Extensions_Installe, called
// by main() and by the tests that need the program's own wiring. No unit
// registers itself from a static initialiser: the linker leaves out of the
// program an object of the editor's library that nothing references.
#pragma once

#include <functional>

namespace cerfa {

class TForm1;

struct Extensions {
    std::function<void(TForm1&)> CPS_Recherche;     // the CPS card lookup
    std::function<void(TForm1&)> Vitale_Recherche;  // the Vitale card lookup
    std::function<void(TForm1&)> CerfaIn_Traite;    // the CERFA-In.txt input file
    std::function<void(TForm1&)> ImprimerCERFA;     // "Imprimer CERFA"
    std::function<void(TForm1&)> CrerCERFA;         // "Créer CERFA Editeur"
    std::function<void(TForm1&)> CrerCERFAFichier;  // "Créer CERFA Fichier"
    std::function<void(TForm1&)> CrerCERFAMultiPage;  // "Créer CERFA Multi-Pages"
    std::function<void(TForm1&)> Signature;         // "Signature"
    std::function<void(TForm1&)> Chiffrement;       // "Envoi Crypté"
    std::function<void(TForm1&)> SignatureCryptage; // "Envoi Signé et Crypté"
};
// The one instance the window calls through.
Extensions& Extensions_Editeur();

// Empties Extensions_Editeur(), then lets each unit fill its own slots
// (each unit's ..._Branche or ..._Installe).
void Extensions_Installe();

} // namespace cerfa

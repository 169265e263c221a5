// Template creation: the three commands of the "Création" menu.
//
// "Créer CERFA Editeur" places fields on a page picture with the red box
// Panel3, moved and resized with the mouse through the global input poller
// HookTimer1 and narrowed or widened with "m" and "+"; a double-click on the
// box asks the field's name and creates the field where the box lay. The
// last field ends with the page saved with its fields and the template's
// coordinates file written into @Cerfa/. "Créer CERFA Fichier" builds a
// document from a BMP picture and a coordinates file; "Créer CERFA
// Multi-Pages" joins single pages chosen together.
//
// Everything here takes the main window and runs on the GUI thread; the
// window knows nothing of it but the three slots filled by
// Creation_Branche.
#pragma once

#include <QSize>
#include <QString>

class QChar;

namespace cerfa {

struct Extensions;
class TForm1;

// Fills CrerCERFA, CrerCERFAFichier and CrerCERFAMultiPage.
void Creation_Branche(Extensions& x);

// ------------------------------------------------------------ commands

void CrerCERFA1Click(TForm1& f);
void CrerCERFAFichier1Click(TForm1& f);
void CERFA_Creer(TForm1& f);
void CrerCERFAMultiPage1Click(TForm1& f);

// ------------------------------------------------------- placement handlers

// The poller's events; each reads the cursor itself, through the poller's
// own source.
void HookTimer1MouseDown(TForm1& f);
void HookTimer1MouseMove(TForm1& f);
void HookTimer1MouseUp(TForm1& f);
// A key that reaches the main window itself.
void FormKeyPress(TForm1& f, QChar key);
// A double-click on the box: names and creates one field.
void Panel3DblClick(TForm1& f);

// --------------------------------------------------------------- rules

// The character size typed: "" gives 12; otherwise a decimal integer kept
// in 8 bits. Raises the conversion error for a non-number, and refuses an
// 8-bit 0 (0, 256, ...), which shows nothing.
quint8 Taille_Lue(const QString& texte);
// The box's resize band: its four rightmost pixel columns, at any height.
bool Bande_Redimension(int qx, int largeur);
// The name a template file takes in @Cerfa/: the file name less its folder
// and a final extension (".crf", ".bmp"; any case), else the whole name.
// Refuses a name that is empty, starts with ".", or holds "\" or a control
// character.
QString Nom_Modele(const QString& fichier, const QString& extension);
// @Cerfa/ (dossier, ending "/") joined with that name and nouvelle as text.
QString Fichier_Modele(const QString& dossier, const QString& fichier, const QString& extension,
                       const QString& nouvelle);

} // namespace cerfa

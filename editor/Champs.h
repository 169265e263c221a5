// The field overlays of the shown page: what each starts with, its face,
// and the owner that keeps the overlays, the page's field-section list and
// the editor's count of fields in step. The section format itself lives in
// TAVStream.
#pragma once

#include "TAVStream.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QValidator>

#include <functional>
#include <vector>

class QDate;
class QImage;
class QLineEdit;
class QLocale;
class QWidget;

namespace cerfa {

struct Editeur_Etat;

// The text an overlay starts with: Text when it is not empty, otherwise the
// value its kind label fills in (an empty text for a free field).
QString Texte_Automatique(const QString& kind, const QString& text, const Editeur_Etat& etat,
                          const QDate& aujourdhui, const QLocale& langue);
// The text an overlay of a field line starts with: Texte_Automatique, less
// what a field cannot hold.
QString Texte_Depart(const QString& kind, const QString& text, const Editeur_Etat& etat, const QDate& aujourdhui,
                     const QLocale& langue);
// Whether a kind label fills its field by itself (card values, "Date").
bool Libelle_Automatique(const QString& kind);
// The overlays' filter: "#", CR and LF, typed or pasted, go.
class Validateur_Champ : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
// The locale whose short date format "Date" fields use: the user's, or
// French when the system gives none.
QLocale Langue_Dates();

// The field font: one bold fixed face shipped by the system's fonts
// package, loaded from its file so that burnt pixels do not depend on the
// machine's font set-up. Sizes are in pixels.
QFont Police_Champ(int pixels);
// Points of the page's text sizes to pixels of the screen (96 per inch).
int Points_Pixels(int points);

// An overlay and what it was made from.
struct Champ {
    QPointer<QLineEdit> PEdit;
    qint32 Left0 = 0, Top0 = 0, Width0 = 0;  // as given to Edit_Creer
    QString Hint;                            // the kind label
};

// The overlays PEdit1 .. PEdit<n> of the page, in order. Each overlay made
// adds its field line to the list and counts in the count; freeing them
// sets the count to 0. The list's other lines (line 0, the lines of a page
// read) are the loader's and the saver's.
//
// The overlays stand in packets of at most Paquet_Max, each a layer over
// the whole page area, masked to its overlays so that the page below keeps
// its clicks. A page holds up to 65,535 fields: as siblings of one parent,
// every repaint of one would look at all the others, and a full repaint
// would nest once per overlay, past the thread's stack.
class Champs_Page {
public:
    Champs_Page(QList<QByteArray>& lignes, quint16& nombre) : m_lignes(lignes), m_nombre(nombre) {}
    Champs_Page(const Champs_Page&) = delete;
    Champs_Page& operator=(const Champs_Page&) = delete;

    // Makes overlay number size() + 1 on parent from a field line's place
    // (page pixels of the 900-wide reference, scaled here) and kind label,
    // showing texte in police.
    QLineEdit* Cree(QWidget* parent, qint32 Left, qint32 Top, qint32 Width, const QString& Kind,
                    const QString& texte, double echelleX, double echelleY, const QFont& police);
    // Makes an overlay for each of champs, in order, as Cree does, showing
    // texte(field). A packet shows once it is full. About every Tranche_Ms
    // interlude runs (the pending events); when it returns false the making
    // stops: the fields not made wait, with the text they would have
    // started with, and Section still writes them. Whether all were made.
    bool Cree_Tous(QWidget* parent, const std::vector<Champ_Lu>& champs,
                   const std::function<QString(const Champ_Lu&)>& texte, double echelleX, double echelleY,
                   const QFont& police, const std::function<bool()>& interlude);
    // Frees every overlay and the fields waiting; the count becomes 0.
    void Efface();
    // 1-based; nullptr when missing.
    QLineEdit* PEdit(int numero) const;

    // Each overlay placed for the scroll position: top = its Tag - position.
    void Place(int defilement);
    // Draws the overlays' texts into image, in black, where they stand on
    // screen with the page scrolled by defilement.
    void Dessine(QImage& image, const QFont& police, int defilement) const;
    // The page's section: the places the fields were made with, their texts
    // as they stand, then the fields waiting; the list becomes its lines.
    Section_Champs Section(quint8 taille);

    bool empty() const { return m_champs.empty(); }
    size_t size() const { return m_champs.size(); }
    const Champ& operator[](size_t i) const { return m_champs[i]; }
    std::vector<Champ>::const_iterator begin() const { return m_champs.begin(); }
    std::vector<Champ>::const_iterator end() const { return m_champs.end(); }

    static constexpr int Paquet_Max = 256;
    static constexpr int Tranche_Ms = 50;

private:
    QLineEdit* fabrique(QWidget* parent, qint32 Left, qint32 Top, qint32 Width, const QString& Kind,
                        const QString& texte, double echelleX, double echelleY, const QFont& police);
    std::vector<Champ> m_champs;
    std::vector<QPointer<QWidget>> m_paquets;
    std::vector<Champ_Lu> m_attente;
    QList<QByteArray>& m_lignes;
    quint16& m_nombre;
};

} // namespace cerfa

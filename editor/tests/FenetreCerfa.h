// The editor's main window under test, in-process (offscreen): a program
// folder of its own, the dialog seam answered from a queue, the units'
// slots empty (a test fills those it watches, or calls
// Extensions_Installe), and the window shown and activated as the program
// starts it. MultiPage adds a three-page document. Each piece of the editor
// has its tests in a file of its own that uses these fixtures.
#pragma once

#include "Dialogues.h"
#include "Plateforme.h"
#include "TAVCerfa1.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace cerfatest {

// The payload of a single-page document file, inflated.
QByteArray payloadDe(const QString& chemin);

// A plain picture of the given size and colour.
QImage uni(int w, int h, QColor c = Qt::white);

// Red pixels of the overlays' text inside a rectangle of a screen.
int Rouges(const QImage& im, const QRect& r);

// The number of pure black pixels, and the box that holds them.
int pixelsNoirs(const QImage& im, QRect* boite = nullptr);

class Fenetre : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The window shown and activated once, as the program starts it.
    cerfa::TForm1& ouvre(const QStringList& arguments = {});
    // The error boxes asked for so far.
    QList<commun::Demande> erreurs() const;
    // The overlay of that kind label; nullptr when there is none.
    QLineEdit* champ(const QString& kind) const;

    QTemporaryDir tmp;
    std::unique_ptr<tavtest::Programme_Copie> copie; // in tmp, with its XDG folders
    std::unique_ptr<tavtest::Repondeur> repondeur;
    QString prog;     // the program folder, with "/"
    QString exemple;  // the sample template of @Cerfa/
    std::unique_ptr<cerfa::TForm1> f;
    QList<commun::Demande> demandes;  // every dialog asked, in order
    std::deque<QString> reponses;     // the answers to give, in order ("" once empty)
};

class MultiPage : public Fenetre {
protected:
    // Page 1 with one field (text "un"), page 2 a flat picture, page 3 with
    // a field; written as p1.crf .. p3.crf and joined into doc.crf.
    void fabrique();
};

} // namespace cerfatest

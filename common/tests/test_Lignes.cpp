#include "Lignes.h"

#include <gtest/gtest.h>

using namespace commun;

// Each text as CR LF lines, and as a list of lines: the two readings agree
// (the list joined with CR LF after each line is the CR LF text).
TEST(Lignes, LuesEnLignesEtReecritesAvecCRLF)
{
    struct Cas {
        QByteArray texte;
        QByteArray crlf;
        QList<QByteArray> liste;
    };
    const Cas cas[] = {
        {"", "", {}},
        {"a", "a\r\n", {"a"}},
        {"a\r\nb\r\n", "a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc\r\n\nd", "a\r\nb\r\nc\r\n\r\nd\r\n", {"a", "b", "c", "", "d"}},
        {"\n", "\r\n", {""}},
        {"\r\r\n\n\r", "\r\n\r\n\r\n\r\n", {"", "", "", ""}},
        {QByteArray("a\r\nb\0c\r\n", 9), "a\r\nb\r\n", {"a", "b"}},
        {QByteArray("a\r\n\0b", 5), "a\r\n", {"a"}},
        {QByteArray("\0a", 2), "", {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte.toStdString());
        EXPECT_EQ(Lignes_CRLF(c.texte), c.crlf);
        EXPECT_EQ(Lignes_Liste(c.texte), c.liste);
        QStringList chaines;
        for (const QByteArray& l : c.liste)
            chaines << QString::fromLatin1(l);
        EXPECT_EQ(Lignes_Liste(QString::fromLatin1(c.texte)), chaines);
        QByteArray joint;
        for (const QByteArray& l : c.liste)
            joint += l + "\r\n";
        EXPECT_EQ(joint, c.crlf);
    }
}

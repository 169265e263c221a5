// Build step: paints ZK.ico into the program folder.
#include "Icone.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2 || !visualiseur::Icone_Ecrit(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "ZK.ico: not written\n");
        return 1;
    }
    return 0;
}

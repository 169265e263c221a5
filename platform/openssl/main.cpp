// The program folder's openssl: the console front.
#include "ConsoleOpenssl.h"

#ifndef TAV_OPENSSL_CIBLE
#define TAV_OPENSSL_CIBLE "/usr/bin/openssl"
#endif

namespace console {
const char* Openssl_Systeme()
{
    return TAV_OPENSSL_CIBLE;
}
} // namespace console

int main(int argc, char** argv)
{
    if (argc > 1)
        return console::Commande(argc, argv);
    return console::Console();
}

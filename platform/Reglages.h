/*
 * What the C stand-ins share: the folder of the library that includes this
 * header, its settings file of "key=value" lines ('#' starts a comment),
 * read at each call, and the journal of its calls.
 */
#pragma once

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* The folder of the library this is compiled into, ending with "/". */
static void reglages_dossier(char* dossier, size_t taille)
{
    Dl_info info;
    dossier[0] = '\0';
    if (dladdr((void*)&reglages_dossier, &info) && info.dli_fname) {
        snprintf(dossier, taille, "%s", info.dli_fname);
        char* barre = strrchr(dossier, '/');
        if (barre)
            barre[1] = '\0';
        else
            dossier[0] = '\0';
    }
}

/* Calls lu(contexte, key, value) for each setting of the file, in order;
 * nothing when the file cannot be read. */
static void reglages_lis(const char* fichier, void (*lu)(void*, const char*, const char*), void* contexte)
{
    char ligne[4200];
    FILE* f = fopen(fichier, "r");
    if (!f)
        return;
    while (fgets(ligne, sizeof ligne, f)) {
        size_t n = strlen(ligne);
        while (n > 0 && (ligne[n - 1] == '\n' || ligne[n - 1] == '\r' || ligne[n - 1] == ' ' || ligne[n - 1] == '\t'))
            ligne[--n] = '\0';
        if (ligne[0] == '#' || ligne[0] == '\0')
            continue;
        char* egal = strchr(ligne, '=');
        if (!egal)
            continue;
        *egal = '\0';
        lu(contexte, ligne, egal + 1);
    }
    fclose(f);
}

/* Appends one line to the journal; nothing when none is named. */
static void reglages_journal(const char* journal, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
static void reglages_journal(const char* journal, const char* format, ...)
{
    if (!journal[0])
        return;
    FILE* f = fopen(journal, "a");
    if (!f)
        return;
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fputc('\n', f);
    fclose(f);
}

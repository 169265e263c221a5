/* A shared library that loads and exports none of the card library's entry points. */
int cpsw32_vide_interne(void);
int cpsw32_vide_interne(void) { return 0; }

// Defines one global int with external linkage and nothing else.
int kel_cli_placeholder;

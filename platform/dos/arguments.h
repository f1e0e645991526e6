// Splitting the command line that DOS hands a program (the text of the
// command tail) into arguments, as PARLIX.COM's start-up does.
#ifndef PARLIX_DOS_ARGUMENTS_H
#define PARLIX_DOS_ARGUMENTS_H

// Splits `text` in place at spaces and tabs; double quotes group words and
// are removed ("a b"c is the one argument a bc). Stores at most `capacity`
// arguments and returns how many it stored.
int split_arguments(char* text, char** arguments, int capacity);

#endif

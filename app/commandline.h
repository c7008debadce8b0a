// The program's command line: --version and --help, and nothing else for the
// operator. The toolkit's own options (-platform, -style, ...) stay accepted.
#pragma once

class QApplication;

// Answers --version and --help and ends the program, before any window or
// display exists; otherwise returns and the program starts as usual.
void answerCommandLine(int argc, char** argv);

// Once the toolkit has taken its own options: ends the program with a message
// on any option left that the program does not know.
void refuseUnknownOptions(const QApplication& application);

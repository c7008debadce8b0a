// The program's command line: --version, --help and --officina-verifica, and
// nothing else for the operator. The toolkit's own options (-platform,
// -style, ...) stay accepted.
#pragma once

class QApplication;

// Answers --version, --help and --officina-verifica and ends the program,
// before any window or display exists; otherwise returns and the program
// starts as usual.
void answerCommandLine(int argc, char** argv);

// Once the toolkit has taken its own options: ends the program with a message
// on any option left that the program does not know.
void refuseUnknownOptions(const QApplication& application);

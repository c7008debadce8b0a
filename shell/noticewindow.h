// The notice window, hinweis: tells the operator which data are missing.
#pragma once

#include "form.h"

class Shell;

class NoticeWindow : public Form {
    Q_OBJECT
public:
    explicit NoticeWindow(Shell& shell);
};

// The notice window, hinweis: tells the operator which data are missing.
#pragma once

#include "form.h"

#include <QPointer>

class Shell;

class NoticeWindow : public Form {
    Q_OBJECT
public:
    explicit NoticeWindow(Shell& shell);

    // The window the notice tells about: the notice stays in front of it,
    // and of the main window once that window is hidden or gone.
    void belongTo(QWidget* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> main_;  // the main window, as it was when the notice was made
    QPointer<QWidget> owner_;
};

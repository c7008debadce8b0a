// The guide window, frmguida: a page of the manual at a time, its links
// followed in the window, "indice" back to the contents, and a search for a
// word that goes on through the other pages when the page shown has it no
// more.
#pragma once

#include "shell/form.h"

#include <QUrl>

class Shell;
class QTextBrowser;

class GuideWindow : public Form {
    Q_OBJECT
public:
    explicit GuideWindow(Shell& shell);

    // Shows the page and section of a topic, "arco.html#frmarco".
    void showTopic(const QString& topic);
    QTextBrowser* browser() const;

private:
    void find(bool forward);
    void tell(const QString& text);

    Shell& shell_;
};

// The manual's pages as the guide opens them.
QUrl manualPage(const QString& topic);
// The pages of the manual in the order of the contents, the contents first.
QStringList manualChapters();

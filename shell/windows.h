// The life cycle of the program's windows.
//
// Every window exists at most once and is modeless. Opening a window that is
// open brings it to the front with its texts; opening one that is not open
// creates it from its layout. Closing discards it with all its texts. A
// handler that refers to a window that is not open creates it hidden. F1 in
// any window asks for help on it.
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class Form;

class Windows {
public:
    using Factory = std::function<Form*()>;

    // Makes a window known by its name, with the function that builds it.
    void define(const QString& name, Factory factory);
    // The names of every window made known, in no particular order.
    QStringList names() const { return factories_.keys(); }

    // The open window, or a new one, created hidden.
    Form* get(const QString& name);
    template <class W>
    W* get(const QString& name)
    {
        return static_cast<W*>(get(name));
    }

    // Shows the window without blocking and brings it to the front.
    Form* open(const QString& name);
    bool isOpen(const QString& name) const;

    // Closes and discards the window; nothing happens when it is not open.
    void close(const QString& name);

    // The order in which closeAll() closes the windows; whoever makes the
    // windows known sets it, the main window last.
    void setClosingOrder(const QStringList& names) { closingOrder_ = names; }
    QStringList closingOrder() const { return closingOrder_; }
    // Closes every open window of the closing order, one after the other, each
    // as a step of its own.
    void closeAll();

    // What F1 does in every window: the function is called with the name of
    // the window the key was pressed in. Nothing, until one is set.
    void setHelp(std::function<void(const QString& window)> help) { help_ = std::move(help); }

    // Discards every window at once (the program's end).
    ~Windows();

private:
    QHash<QString, Factory> factories_;
    QHash<QString, QPointer<Form>> open_;
    QStringList closingOrder_;
    std::function<void(const QString&)> help_;
};

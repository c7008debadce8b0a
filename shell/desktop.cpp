#include "shell/desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace {

// The Motif window-manager hints as window managers read them: five 32-bit
// values in the property _MOTIF_WM_HINTS.
struct MotifHints {
    uint32_t flags, functions, decorations;
    int32_t inputMode;
    uint32_t status;
};

enum : uint32_t {
    kHintFunctions = 1u << 0,
    kHintDecorations = 1u << 1,

    kFunctionMove = 1u << 2,

    kDecorationBorder = 1u << 1,
    kDecorationTitle = 1u << 3,
};

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

}  // namespace

void applyWindowRules(QWidget* window, WindowRules rules)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window || !window->isWindow())
        return;
    const xcb_atom_t hintsAtom = atom(connection, "_MOTIF_WM_HINTS");
    if (hintsAtom == XCB_ATOM_NONE)
        return;
    // A title and a border, and no window menu, no minimise or maximise
    // button and no resize handles; only the listed functions are offered.
    const MotifHints hints{kHintFunctions | kHintDecorations, rules.movable ? uint32_t(kFunctionMove) : 0u,
                           kDecorationBorder | kDecorationTitle, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), hintsAtom, hintsAtom, 32, 5,
                        &hints);
    xcb_flush(connection);
}

void keepInFrontOf(QWidget* window, QWidget* owner)
{
    if (!window || !owner || window == owner)
        return;
    window->winId();  // the native windows, so that the owner can be named
    owner->window()->winId();
    QWindow* handle = window->windowHandle();
    QWindow* ownerHandle = owner->window()->windowHandle();
    if (!handle || !ownerHandle)
        return;
    handle->setTransientParent(ownerHandle);
    if (window->isVisible())
        applyOwner(window);
}

// Qt names the owner to the window manager only for dialogs and tool
// windows; the program's windows are plain windows, so that the manager
// lists them as such.
void applyOwner(QWidget* window)
{
    xcb_connection_t* connection = x11Connection();
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!connection || !handle || !handle->transientParent())
        return;
    const xcb_window_t owner = xcb_window_t(handle->transientParent()->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(handle->winId()), XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &owner);
    xcb_flush(connection);
}

QRect workArea(const QWidget* window)
{
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void drawFocusMark(QPainter& p, const QRect& rect)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    const QRect line = rect.adjusted(1, 1, -2, -2);  // a pen two pixels wide, inside rect
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawRect(line);
    QPen dashes(Qt::black, 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashes.setDashPattern({2, 2});
    p.setPen(dashes);
    p.drawRect(line);
    p.restore();
}

bool loadQtTranslations(const QLocale& locale)
{
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

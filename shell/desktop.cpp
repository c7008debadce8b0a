#include "desktop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTranslator>
#include <QWidget>

#include <fontconfig/fontconfig.h>
#include <xcb/xcb.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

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

WorkAhead::WorkAhead(std::function<void()> work)
{
    if (work)
        thread_ = std::thread(std::move(work));
}

void WorkAhead::ready()
{
    if (thread_.joinable())
        thread_.join();
}

FontConfigReading::FontConfigReading() : WorkAhead([] { FcInit(); }) {}

namespace {

size_t pageSize()
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// The whole blocks of `unit` bytes (a power of two) that lie inside the
// memory from start to end; the blocks at the two ends may hold other
// memory, and are left out.
std::pair<char*, size_t> wholeBlocks(uintptr_t start, uintptr_t end, uintptr_t unit)
{
    const uintptr_t first = (start + unit - 1) & ~(unit - 1), last = end & ~(unit - 1);
    if (last <= first)
        return {nullptr, 0};
    return {reinterpret_cast<char*>(first), last - first};
}

// The whole pages of memory in the rows top to bottom (exclusive) of
// picture, or none where it is not a picture in memory.
std::pair<char*, size_t> picturePages(QPaintDevice* device, int top, int bottom)
{
    if (!device || device->devType() != QInternal::Image)
        return {nullptr, 0};
    auto* picture = static_cast<QImage*>(device);
    top = std::clamp(top, 0, picture->height());
    bottom = std::clamp(bottom, top, picture->height());
    if (picture->isNull() || bottom == top)
        return {nullptr, 0};
    const auto start = reinterpret_cast<uintptr_t>(picture->constScanLine(top));
    return wholeBlocks(start, start + uintptr_t(bottom - top) * uintptr_t(picture->bytesPerLine()), pageSize());
}

void takePages(std::pair<char*, size_t> pages)
{
#ifdef __linux__
    // The kernel's headers of an older system may not name it yet.
    constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE
    if (pages.second)
        madvise(pages.first, pages.second, kPopulateWrite);
#else
    Q_UNUSED(pages);
#endif
}

// Takes the pages and touches each once. Where the system gives memory in
// large pages on request, the picture's whole large pages (2 MB: each held
// by the picture alone) are asked for as such; a large page is handed out
// with one fault where small ones take five hundred.
std::function<void()> readPages(std::pair<char*, size_t> pages)
{
    if (!pages.second)
        return {};
    return [pages] {
#ifdef __linux__
        const auto start = reinterpret_cast<uintptr_t>(pages.first);
        if (const auto large = wholeBlocks(start, start + pages.second, 2u << 20); large.second)
            madvise(large.first, large.second, MADV_HUGEPAGE);
#endif
        takePages(pages);
        volatile const char* bytes = pages.first;
        for (size_t at = 0; at < pages.second; at += pageSize())
            (void)bytes[at];
    };
}

}  // namespace

void takePictureMemory(QPaintDevice* device, const QRect& area)
{
    if (area.isEmpty())
        return;
    const double ratio = device ? device->devicePixelRatioF() : 1.0;
    takePages(picturePages(device, int(std::floor(area.top() * ratio)), int(std::ceil((area.bottom() + 1) * ratio))));
}

PictureMemoryReading::PictureMemoryReading(QPaintDevice* device)
    : WorkAhead(readPages(picturePages(device, 0, std::numeric_limits<int>::max())))
{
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

// ---- High contrast ---------------------------------------------------------

namespace {

bool highContrastOn = false;

// A text stands out this much from its background in high contrast.
constexpr double kTextContrast = 7.0;
// A pale background is at least this light, a deep one at most this dark
// (relative luminance): black text on the one, white on the other, stand out
// more than 15:1.
constexpr double kPale = 0.75, kDeep = 0.02;
// Backgrounds lighter than this turn pale, the others deep; texts lighter
// than kBright keep their colour on a deep background.
constexpr double kLightBackground = 0.18, kBright = 0.4;

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor c = colour.toRgb();
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

QColor mix(const QColor& from, const QColor& to, double share)
{
    const auto blend = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    const QColor a = from.toRgb(), b = to.toRgb();
    return QColor(blend(a.red(), b.red()), blend(a.green(), b.green()), blend(a.blue(), b.blue()));
}

// The colour between from and to, nearest to from, that meets goal.
template <class Goal>
QColor towards(const QColor& from, const QColor& to, Goal goal)
{
    constexpr int kSteps = 40;
    for (int step = 0; step <= kSteps; ++step) {
        const QColor c = mix(from, to, double(step) / kSteps);
        if (goal(c))
            return c;
    }
    return to;
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool highContrast() { return highContrastOn; }

void setHighContrast(bool on)
{
    highContrastOn = on;
    if (!qApp)
        return;
    QApplication::setPalette(on ? highContrastPalette() : QApplication::style()->standardPalette());
}

QColor shownBackground(const QColor& design, const QColor& text)
{
    if (!highContrastOn || !design.isValid())
        return design;
    const bool brightText = text.isValid() && luminance(text) >= kBright;
    if (luminance(design) >= kLightBackground && !brightText)
        return towards(design, Qt::white, [](const QColor& c) { return luminance(c) >= kPale; });
    return towards(design, Qt::black, [](const QColor& c) { return luminance(c) <= kDeep; });
}

QColor shownText(const QColor& design, const QColor& background)
{
    if (!highContrastOn || !design.isValid() || !background.isValid())
        return design;
    const QColor extreme =
        contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? Qt::black : Qt::white;
    const double goal = std::min(kTextContrast, contrastRatio(extreme, background));
    return towards(design, extreme, [&](const QColor& c) { return contrastRatio(c, background) >= goal; });
}

QPalette highContrastPalette()
{
    const QColor black(0, 0, 0), white(255, 255, 255), face(225, 225, 225), off(90, 90, 90);
    QPalette p(black, face, white, QColor(60, 60, 60), QColor(120, 120, 120), black, white, white, white);
    p.setColor(QPalette::AlternateBase, QColor(235, 235, 235));
    p.setColor(QPalette::Midlight, QColor(200, 200, 200));
    p.setColor(QPalette::Shadow, black);
    p.setColor(QPalette::Highlight, QColor(0, 0, 128));
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::ToolTipBase, white);
    p.setColor(QPalette::ToolTipText, black);
    p.setColor(QPalette::PlaceholderText, off);
    p.setColor(QPalette::Link, QColor(0, 0, 160));
    p.setColor(QPalette::LinkVisited, QColor(96, 0, 128));
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, off);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(60, 60, 60));
    return p;
}

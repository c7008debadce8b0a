// What makes the program's first frames quick: work begun on threads of
// their own while the window thread goes on (the font configuration, the
// memory of a window's picture), and memory kept at hand for the windows
// that open while the program runs. Nothing here changes what is drawn.
#pragma once

#include <QRect>

#include <functional>
#include <thread>

class QPaintDevice;

// Work begun on a thread of its own while the window thread goes on.
// ready() waits for it to end, as does the destructor.
class WorkAhead {
public:
    explicit WorkAhead(std::function<void()> work);
    ~WorkAhead() { ready(); }
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    void ready();

private:
    std::thread thread_;
};

// Reads the system's font configuration (fontconfig's files, some 60 of
// them on a Debian desktop) on a thread of its own, begun before the
// QApplication, so that the reading overlaps the connection to the display
// instead of holding up the first text of the first window. Call ready()
// once the QApplication exists and before the first window is built, so
// that Qt never reads the configuration a second time alongside.
class FontConfigReading : public WorkAhead {
public:
    FontConfigReading();
};

// A window's picture is memory the system hands out fresh, one page at a
// time as drawing first writes into it, and each such fault costs about as
// much as drawing the page (on a virtual machine several times more). Asks
// in one call for the pages of the rows of area (in the window's own
// coordinates) of the picture behind device instead, where it is a picture
// in memory and the system can (Linux 5.14 and later); otherwise the pages
// come as before. The picture does not change: a page already in place is
// left as it is. A few microseconds once the pages are there.
void takePictureMemory(QPaintDevice* device, const QRect& area);

// Makes a whole picture's memory ready on a thread of its own: takes its
// pages (as above) and touches each once, which on a virtual machine costs
// some microseconds a page even once the system has handed it out. Nothing
// in the picture changes. The picture must stay where it is and nothing may
// draw into it until ready() has returned.
class PictureMemoryReading : public WorkAhead {
public:
    explicit PictureMemoryReading(QPaintDevice* device);
};

// Every page of memory the system hands out fresh costs the program a fault
// as it is first written, and a window that opens draws into pictures
// allocated anew; on a virtual machine a window's pictures cost a first
// opening as much as the rest of its work. Memory the program frees is kept
// for its next windows instead of being given back at once: what the
// warm-up of the store dialogs drew with is at hand when the first real
// one opens. (No block is made ready beyond that: it would count against
// the program's memory for nothing else.) Does nothing where the C library
// is not glibc.
void keepMemoryAtHand();

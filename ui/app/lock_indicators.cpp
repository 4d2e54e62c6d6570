/*
 * Reads the keyboard's lock lights over a separate X connection, which the constructor opens and
 * the destructor closes. State asks the XKB extension about each light by its atom and packs the
 * answers into bits.
 */
#include "ui/app/lock_indicators.h"

#include <QGuiApplication>

#ifdef ZUN_HAVE_X11
// After Qt: the X headers define names (None, Bool, Status) Qt also uses.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

LockIndicators::LockIndicators() {
#ifdef ZUN_HAVE_X11
    // Only the X11 platform plugin reads the lights; on any other, display stays null and
    // Available() is false.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const char* names[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    // Atoms are looked up in the order Caps, Num, Scroll, which matches bits 1, 2 and 4 of State.
    for (int i = 0; i < 3; i++) atoms[i] = XInternAtom(d, names[i], False);
    display = d;
#endif
}

LockIndicators::~LockIndicators() {
#ifdef ZUN_HAVE_X11
    if (display) XCloseDisplay(static_cast<Display*>(display));
#endif
}

unsigned LockIndicators::State() const {
    unsigned state = 0;
#ifdef ZUN_HAVE_X11
    if (!display) return 0;
    auto* d = static_cast<Display*>(display);
    for (int i = 0; i < 3; i++) {
        Bool on = False;
        // A light the server cannot report counts as off.
        if (XkbGetNamedIndicator(d, Atom(atoms[i]), nullptr, &on, nullptr, nullptr) && on) state |= 1u << i;
    }
#endif
    return state;
}

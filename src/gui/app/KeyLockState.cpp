/*
 * Reads the Caps, Num and Scroll Lock indicators by name through Xlib, on the display connection
 * Qt already holds; without X11 all three stay false.
 */
#include "app/KeyLockState.h"

#include <QGuiApplication>

#if VELMORA_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
// Xlib's macros (None, Bool, Status...) clash with Qt's names: include it last.
#include <X11/XKBlib.h>
#endif

CKeyLockState CKeyLockState::Query() {
    CKeyLockState state;
#if VELMORA_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) {
        return state;
    }
    const auto named = [display](const char* name) {
        // With True for "only if it exists", a name the server has never interned gives atom 0,
        // and that lock reads off.
        const Atom atom = XInternAtom(display, name, True);
        int on = 0;
        if (atom == 0 || !XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) {
            return false;
        }
        return on != 0;
    };
    state.m_bCaps = named("Caps Lock");
    state.m_bNum = named("Num Lock");
    state.m_bScroll = named("Scroll Lock");
#endif
    return state;
}

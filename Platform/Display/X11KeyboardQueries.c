// Two questions about the keyboard, asked of the X server as Xlib asks them, for every
// caller in the process (SDL's among them): which keys are modifiers, and which keys are
// held. Once a connection is lost it fails quietly (see X11ConnectionLoss.cpp), and a
// reply that never comes must count as no answer. Xlib's own versions of these two read
// the reply's memory whether it came or not: the modifier map came back as NULL, or as a
// map made from whatever that memory held, whose reading then aborted the process; the keys
// held came back as that memory. SDL asks both, and reads the answers unchecked, when its
// window takes the keyboard focus, which the X server often gives it as it ends, and the
// server can be gone between SDL's requests. Here a lost connection answers as a keyboard
// with no modifier keys and no key held.
//
// C, with Xlib's own header for writing requests (as X's extension libraries are written).

#include <X11/Xlibint.h>

#include <limits.h>
#include <string.h>

__attribute__((visibility("default"))) XModifierKeymap* XGetModifierMapping(Display* dpy)
{
    xGetModifierMappingReply rep;
    xReq* req;
    XModifierKeymap* map = NULL;

    LockDisplay(dpy);
    GetEmptyReq(GetModifierMapping, req);
    (void)req;
    if (_XReply(dpy, (xReply*)&rep, 0, xFalse)) {
        // Eight rows of keys, as many in each as the reply says.
        if (rep.length < (INT_MAX >> 2) && (rep.length >> 1) == rep.numKeyPerModifier)
            map = XNewModifiermap(rep.numKeyPerModifier);
        if (map && rep.length > 0)
            _XReadPad(dpy, (char*)map->modifiermap, (long)rep.length << 2);
        else if (!map)
            _XEatDataWords(dpy, rep.length);
    }
    UnlockDisplay(dpy);
    SyncHandle();
    return map ? map : XNewModifiermap(0);
}

__attribute__((visibility("default"))) int XQueryKeymap(Display* dpy, char keys[32])
{
    xQueryKeymapReply rep;
    xReq* req;

    LockDisplay(dpy);
    GetEmptyReq(QueryKeymap, req);
    (void)req;
    if (_XReply(dpy, (xReply*)&rep, (SIZEOF(xQueryKeymapReply) - SIZEOF(xReply)) >> 2, xTrue))
        memcpy(keys, rep.map, 32);
    else
        memset(keys, 0, 32);
    UnlockDisplay(dpy);
    SyncHandle();
    return 1;
}

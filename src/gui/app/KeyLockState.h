#pragma once

// The keyboard's lock states shown by the status bar's CAP, NUM and SCRL panes.
class CKeyLockState {
public:
    bool m_bCaps = false;
    bool m_bNum = false;
    bool m_bScroll = false;

    // Asks the display server. On X11 these are the keyboard's lock indicators;
    // where the platform does not tell (offscreen, Wayland), every lock reads off.
    [[nodiscard]] static CKeyLockState Query();

    friend bool operator==(const CKeyLockState&, const CKeyLockState&) = default;
};

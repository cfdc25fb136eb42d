/*
 * A mouse state machine for push, check and radio buttons, with no drawing. MouseDown, MouseMove
 * and MouseUp update Pressed, Checked, FrameStyle and Captured, and they return the focus, repaint
 * and click effects for the widget to carry out. Captured is set only by a press inside a push or
 * check button and is cleared by every MouseUp, and moves can only lower or raise the frame while
 * it is set.
 */
#include "components/QelButtonState.h"

// Returns whether anything changed; a push button and a value that is already set both leave the
// state untouched.
bool TQelButtonState::SetCheck(bool value)
{
    if (Style == bsPushButton || value == Checked)
        return false;
    Checked = value;
    FrameStyle = value ? fsLowered : fsRaised;
    return true;
}

TQelButtonEffects TQelButtonState::MouseDown(bool inside)
{
    TQelButtonEffects fx;
    // A press outside the button has no effect, not even on focus.
    if (!inside)
        return fx;
    fx.Focus = true;
    switch (Style) {
    case bsPushButton:
        if (FrameStyle == fsLowered)
            break;
        Pressed = true;
        FrameStyle = fsLowered;
        Captured = true;
        break;
    case bsCheckButton:
    case bsCheckButton2:
        // A checked button keeps its lowered frame and only shows as pressed; an unchecked one
        // lowers now and becomes checked on release.
        if (Checked) {
            Pressed = true;
            fx.Repaint = true;
        } else {
            FrameStyle = fsLowered;
        }
        Captured = true;
        break;
    case bsRadioButton:
        // A radio button checks and clicks on the press itself, and the mouse never unchecks it.
        if (!Checked) {
            SetCheck(true);
            fx.Click = true;
        }
        break;
    }
    return fx;
}

TQelButtonEffects TQelButtonState::MouseMove(bool inside, bool leftHeld)
{
    TQelButtonEffects fx;
    const bool dragging = Captured && leftHeld;
    switch (Style) {
    case bsPushButton:
        if (inside) {
            if (dragging) {
                Pressed = true;
                FrameStyle = fsLowered;
            }
        } else if (dragging || !leftHeld) {
            // Leaving the button lets it spring back, also when no button is held.
            Pressed = false;
            FrameStyle = fsRaised;
        }
        break;
    case bsCheckButton:
    case bsCheckButton2:
        // Check buttons follow the mouse only during a captured drag, so dragging back inside
        // restores the pressed or lowered look.
        if (!dragging)
            break;
        if (inside) {
            if (Checked && !Pressed) {
                Pressed = true;
                fx.Repaint = true;
            } else if (!Checked && FrameStyle == fsRaised) {
                FrameStyle = fsLowered;
            }
        } else {
            if (Checked && Pressed) {
                Pressed = false;
                fx.Repaint = true;
            } else if (!Checked && FrameStyle == fsLowered) {
                FrameStyle = fsRaised;
            }
        }
        break;
    case bsRadioButton:
        break;
    }
    return fx;
}

TQelButtonEffects TQelButtonState::MouseUp(bool inside)
{
    TQelButtonEffects fx;
    switch (Style) {
    case bsPushButton:
        if (inside && FrameStyle == fsLowered) {
            Pressed = false;
            FrameStyle = fsRaised;
            fx.Click = true;
        }
        break;
    case bsCheckButton:
    case bsCheckButton2:
        if (inside) {
            if (Checked && Pressed) {
                Pressed = false;
                SetCheck(false);
                fx.Click = true;
            } else if (!Checked && FrameStyle == fsLowered) {
                SetCheck(true);
                fx.Repaint = true;
                fx.Click = true;
            }
        }
        break;
    case bsRadioButton:
        break;
    }
    // Cleared whatever the style or position, so the next move without a fresh press does not
    // count as a drag.
    Captured = false;
    return fx;
}

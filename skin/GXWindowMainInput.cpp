// GXWindowMain: mouse and keyboard routing. Every handler finds the control
// concerned by hit testing first and hands the event over in control
// coordinates; what no control takes goes on to the owner.
#include "skin/GSnap.h"
#include "skin/GXSkinIds.h"
#include "skin/GXSubTooltipWindow.h"
#include "skin/GXWindowMain.h"
#include "skin/GXWindowOwner.h"
#include "skin/GXWindowWidget.h"

#include <QCursor>

namespace {

// Resize corners reach this far along each edge.
constexpr int kCornerLength = 16;

// A point as the owner's mouse messages carry it: x in the low word, y in
// the high word, both signed 16-bit.
std::intptr_t PackPoint(GXPoint point)
{
    // A point's x fills the low word and y the high word, each cut to 16 bits, so negative values
    // wrap. For example, {-1, 5} packs as 0x0005FFFF.
    return static_cast<std::intptr_t>(
        static_cast<std::uint32_t>(point.x & 0xFFFF) | static_cast<std::uint32_t>(point.y & 0xFFFF) << 16);
}

// Any button other than right or middle, including unknown numbers, maps to the left-button
// message.
unsigned ButtonDownMessage(int nButton)
{
    switch (nButton) {
    case GXButton::kRight:
        return GXMsg::kRButtonDown;
    case GXButton::kMiddle:
        return GXMsg::kMButtonDown;
    default:
        return GXMsg::kLButtonDown;
    }
}

// This uses the same mapping as ButtonDownMessage, so a press and its release always name the same
// button.
unsigned ButtonUpMessage(int nButton)
{
    switch (nButton) {
    case GXButton::kRight:
        return GXMsg::kRButtonUp;
    case GXButton::kMiddle:
        return GXMsg::kMButtonUp;
    default:
        return GXMsg::kLButtonUp;
    }
}

// The rectangle is half-open. With left 0 and right 10, x = 9 is inside and x = 10 is outside.
bool Contains(const GXRect& r, GXPoint p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace

// Controls are walked from the back of m_controls, so a later control wins over an earlier one
// that overlaps it. A control counts only if it is shown, its rectangle holds the point, and its
// own HitTest accepts the point in control coordinates. Returns null when nothing qualifies.
GXConBase* GXWindowMain::HitTestControls(GXPoint point) const
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        GXConBase* pControl = it->get();
        if (!pControl->IsShown())
            continue;
        GXRect rect;
        pControl->GetRect(&rect);
        if (Contains(rect, point) && pControl->HitTest(point.x - rect.left, point.y - rect.top))
            return pControl;
    }
    return nullptr;
}

// The point goes out in client coordinates with wParam 0, and the owner's answer is dropped.
void GXWindowMain::SendButtonToOwner(unsigned nMessage, GXPoint point)
{
    (void)SendToOwner(nMessage, 0, PackPoint(point));
}

// Nothing is shown if no shared tooltip window exists or this window is dying.
void GXWindowMain::ShowTooltip(const GXConBase& control)
{
    if (GXSubTooltipWindow* pTooltip = GXSubTooltipWindow::Shared(); pTooltip != nullptr && !m_bDying)
        pTooltip->Show(&control, control.GetTooltip(), nullptr, GXSubTooltipWindow::kTimeoutMs);
}

void GXWindowMain::HideTooltip()
{
    if (GXSubTooltipWindow* pTooltip = GXSubTooltipWindow::Shared())
        pTooltip->Hide();
}

// m_pHot is cleared before OnMouseLeave runs, so a nested LeaveHot from inside that handler
// returns at once.
void GXWindowMain::LeaveHot()
{
    GXConBase* pHot = m_pHot;
    if (pHot == nullptr)
        return;
    m_pHot = nullptr;
    pHot->OnMouseLeave();
    RedrawControl(pHot);
}

// Setting m_lastMouse to (-1, -1) keeps the next HandleMouseMove from being skipped as a repeat of
// the last point.
void GXWindowMain::ReleaseCapture()
{
    m_pCaptured = nullptr;
    m_nCaptureButton = 0;
    m_nCaptureReleaseButton = 0;
    m_lastMouse = GXPoint { -1, -1 };
}

// Handled means a control's OnButtonDown accepted the press. Otherwise the owner hears the press,
// unless this is a popup, and StartDrag is returned for a left press on a draggable window.
GXWindowMain::PressResult GXWindowMain::HandleButtonDown(int nButton, GXPoint point)
{
    DispatchScope scope(*this);
    HideTooltip();
    GXConBase* pControl = HitTestControls(point);
    if (pControl != nullptr) {
        if (pControl->GetTooltipOnPress() != 0)
            ShowTooltip(*pControl);
        GXRect rect;
        pControl->GetRect(&rect);
        bool bCapture = false;
        if (pControl->OnButtonDown(nButton, point.x - rect.left, point.y - rect.top, &bCapture)) {
            if (bCapture) {
                // A different control that held the capture loses it before the new one takes it.
                // The reset values are then overwritten just below.
                if (m_pCaptured != nullptr && m_pCaptured != pControl)
                    ReleaseCapture();
                m_pCaptured = pControl;
                m_nCaptureButton = nButton;
                m_nCaptureReleaseButton = nButton;
            }
            // The control's handler may have unloaded the skin.
            if (IsKnownControl(pControl)) {
                RedrawControl(pControl);
                Update();
                // Keyboard focus moves only to a control that still exists and asks for focus.
                // Otherwise the focus stays where it was.
                if (pControl->WantsKeyboardFocus())
                    m_pFocus = pControl;
            }
            return PressResult::Handled;
        }
    }
    // The drag decision does not depend on whether the owner was told, so popups can be dragged
    // too.
    const bool bDrag = m_flags.bDraggable && nButton == GXButton::kLeft;
    if (!m_flags.bPopupWindow)
        SendButtonToOwner(ButtonDownMessage(nButton), point);
    return bDrag ? PressResult::StartDrag : PressResult::NotHandled;
}

bool GXWindowMain::HandleButtonUp(int nButton, GXPoint point)
{
    DispatchScope scope(*this);
    GXConBase* pUnder = HitTestControls(point);
    // A hot control the pointer has left is told so before any release is delivered.
    if (m_pHot != nullptr && m_pHot != pUnder)
        LeaveHot();
    bool bHandled = false;
    // Only the button that took the capture ends it: letting go of another
    // one meanwhile (left held, right pressed and released) must neither
    // click the captured control nor end its press.
    if (GXConBase* pCaptured = m_pCaptured; pCaptured != nullptr && nButton == m_nCaptureReleaseButton) {
        GXRect rect;
        pCaptured->GetRect(&rect);
        // The capture button is saved before ReleaseCapture clears it. After a double-click
        // capture it is kDoubleClick, so the control sees kDoubleClick released rather than the
        // physical button.
        const int nCapturedWith = m_nCaptureButton;
        // The capture is dropped before OnButtonUp runs, so the handler already sees no captured
        // control.
        ReleaseCapture();
        if (pCaptured->OnButtonUp(nCapturedWith, point.x - rect.left, point.y - rect.top, Captured::Yes)) {
            bHandled = true;
            if (IsKnownControl(pCaptured)) {
                RedrawControl(pCaptured);
                Update();
            }
        }
    }
    // If the captured control did not take the release, the control under the pointer gets it as
    // an uncaptured release of the actual button.
    if (!bHandled && pUnder != nullptr && IsKnownControl(pUnder)) {
        GXRect rect;
        pUnder->GetRect(&rect);
        bHandled = pUnder->OnButtonUp(nButton, point.x - rect.left, point.y - rect.top, Captured::No);
    }
    // The control under the pointer is redrawn even when the release went unhandled.
    if (pUnder != nullptr && IsKnownControl(pUnder))
        RedrawControl(pUnder);
    if (!bHandled)
        SendButtonToOwner(ButtonUpMessage(nButton), point);
    else
        Update();
    return bHandled;
}

// The control first gets a kDoubleClick press. A capture taken then ends on the physical button's
// release, through m_nCaptureReleaseButton.
bool GXWindowMain::HandleDoubleClick(int nButton, GXPoint point)
{
    DispatchScope scope(*this);
    GXConBase* pControl = HitTestControls(point);
    HideTooltip();
    if (pControl != nullptr) {
        if (pControl->GetTooltipOnPress() != 0)
            ShowTooltip(*pControl);
        GXRect rect;
        pControl->GetRect(&rect);
        const int x = point.x - rect.left;
        const int y = point.y - rect.top;
        bool bCapture = false;
        if (pControl->OnButtonDown(GXButton::kDoubleClick, x, y, &bCapture)) {
            if (bCapture) {
                m_pCaptured = pControl;
                m_nCaptureButton = GXButton::kDoubleClick;
                m_nCaptureReleaseButton = nButton;
            }
            if (IsKnownControl(pControl)) {
                RedrawControl(pControl);
                Update();
            }
            return true;
        }
        // A control that takes no double clicks sees the second press as a
        // plain one: the left button as left, the others as right.
        if (pControl->GetNcHitTest() != GXHitTest::kCaption && pControl->HitTest(x, y))
            return HandleButtonDown(nButton == GXButton::kLeft ? GXButton::kLeft : GXButton::kRight, point)
                == PressResult::Handled;
    }
    // Child windows do not pass double clicks on to the owner.
    if (!m_bChild) {
        const unsigned message = nButton == GXButton::kRight
            ? GXMsg::kRButtonDblClk
            : (nButton == GXButton::kMiddle ? GXMsg::kMButtonDblClk : GXMsg::kLButtonDblClk);
        SendButtonToOwner(message, point);
    }
    return false;
}

bool GXWindowMain::HandleWheel(int nKeyState, int nDelta, GXPoint point)
{
    DispatchScope scope(*this);
    GXConBase* pControl = HitTestControls(point);
    HideTooltip();
    if (pControl != nullptr) {
        if (pControl->GetTooltipOnPress() != 0)
            ShowTooltip(*pControl);
        GXRect rect;
        pControl->GetRect(&rect);
        if (pControl->OnMouseWheel(nKeyState, nDelta, point.x - rect.left, point.y - rect.top))
            return true;
    }
    // The key state fills the low word and the delta the high word, each cut to 16 bits. A delta
    // of -120 becomes 0xFF88 in the high word. Unlike button messages, the point is sent in screen
    // coordinates.
    const std::uintptr_t wParam
        = static_cast<std::uint32_t>(nKeyState & 0xFFFF) | static_cast<std::uint32_t>(nDelta & 0xFFFF) << 16;
    (void)SendToOwner(GXMsg::kMouseWheel, wParam, PackPoint(ClientToScreen(point)));
    return false;
}

bool GXWindowMain::HandleMouseMove(GXPoint point)
{
    // A move to the same point does nothing and counts as handled.
    if (point == m_lastMouse)
        return true;
    DispatchScope scope(*this);
    m_lastMouse = point;
    // While a capture is held, every move goes to the captured control, even outside its
    // rectangle. Its coordinates may then be negative.
    GXConBase* pTarget = m_pCaptured != nullptr ? m_pCaptured : HitTestControls(point);
    bool bLeft = false;
    if (m_pHot != nullptr && m_pHot != pTarget) {
        LeaveHot();
        bLeft = true;
    }
    bool bHandled = false;
    if (pTarget != nullptr) {
        // The owner hears of each change of the control under the pointer, compared with
        // m_pLastUnder.
        if (pTarget != m_pLastUnder)
            NotifyOwner(GXSkinNotify::kHoverChanged, reinterpret_cast<std::intptr_t>(pTarget));
        // A hover tooltip appears only while nothing is captured and the control is not too small.
        if (m_pCaptured == nullptr && !pTarget->IsTooSmall())
            ShowTooltip(*pTarget);
        GXRect rect;
        pTarget->GetRect(&rect);
        bool bWantLeave = false;
        const Captured captured = m_pCaptured != nullptr ? Captured::Yes : Captured::No;
        if (pTarget->OnMouseMove(point.x - rect.left, point.y - rect.top, captured, &bWantLeave)
            && IsKnownControl(pTarget)) {
            RedrawControl(pTarget);
            bHandled = true;
        }
        // A control becomes hot only if it asked to hear when the pointer leaves.
        if (bWantLeave && IsKnownControl(pTarget))
            m_pHot = pTarget;
        // Controls marked to show tooltips on press get the tooltip again here, captured or not.
        if (pTarget->GetTooltipOnPress() != 0)
            ShowTooltip(*pTarget);
    } else {
        HideTooltip();
    }
    // A pointer to a control that a handler removed is not kept.
    m_pLastUnder = IsKnownControl(pTarget) ? pTarget : nullptr;
    if (bHandled || bLeft)
        Update();
    // The owner hears the move only if no control took it, no hot control was left and this is not
    // a child window.
    if (!bHandled && !bLeft && !m_bChild)
        (void)SendToOwner(GXMsg::kMouseMove, 0, PackPoint(point));
    return bHandled;
}

void GXWindowMain::HandleMouseLeave()
{
    DispatchScope scope(*this);
    LeaveHot();
    Update();
    // A child window leaves the tooltip in place when the pointer leaves.
    if (!m_bChild)
        HideTooltip();
}

std::intptr_t GXWindowMain::HandleKey(unsigned nMessage, int nKey, std::intptr_t lParam)
{
    DispatchScope scope(*this);
    if (nMessage == GXMsg::kKeyDown || nMessage == GXMsg::kKeyUp) {
        if (GXConBase* pFocus = m_pFocus) {
            // The repeat count is in the low word and the flags in the high word. For example,
            // lParam 0xC0000001 gives a repeat of 1 and flags of 0xC000.
            const int nRepeat = static_cast<int>(lParam & 0xFFFF);
            const int nFlags = static_cast<int>((lParam >> 16) & 0xFFFF);
            const bool bTaken = nMessage == GXMsg::kKeyDown ? pFocus->OnKeyDown(nKey, nRepeat, nFlags)
                                                            : pFocus->OnKeyUp(nKey, nRepeat, nFlags);
            if (bTaken)
                return 0;
        }
        // The owner's own result is returned for key messages the focused control did not take.
        return SendToOwner(nMessage, static_cast<std::uintptr_t>(nKey), lParam);
    }
    (void)SendToOwner(nMessage, static_cast<std::uintptr_t>(nKey), lParam);
    return 0;
}

int GXWindowMain::HandleNcHitTest(GXPoint point) const
{
    const int x = point.x;
    const int y = point.y;
    const int w = m_sizeClient.cx;
    const int h = m_sizeClient.cy;
    // Corners are tested before edges, so the corner zones win. Each corner is L-shaped:
    // kFrameWidth deep and kCornerLength long along both edges. For example, on a window 200 wide,
    // (190, 0) is kTopRight.
    if (m_flags.bResizeBorder) {
        const int fx = GXWindowWidget::kFrameWidth;
        const int fy = GXWindowWidget::kFrameWidth;
        const int c = kCornerLength;
        if ((x <= fx && y <= c) || (x <= c && y <= fy))
            return GXHitTest::kTopLeft;
        if ((x >= w - fx && y <= c) || (x >= w - c && y <= fy))
            return GXHitTest::kTopRight;
        if ((x >= w - fx && y >= h - c) || (x >= w - c && y >= h - fy))
            return GXHitTest::kBottomRight;
        if ((x <= fx && y >= h - c) || (x <= c && y >= h - fy))
            return GXHitTest::kBottomLeft;
        if (y <= fy)
            return GXHitTest::kTop;
        if (y >= h - fy)
            return GXHitTest::kBottom;
        if (x <= fx)
            return GXHitTest::kLeft;
        if (x >= w - fx)
            return GXHitTest::kRight;
    }
    const GXConBase* pControl = HitTestControls(point);
    if (pControl == nullptr)
        return m_flags.bClientCaption ? GXHitTest::kCaption : GXHitTest::kClient;
    // A negative code from a control means plain client area. Any other code, such as caption or
    // transparent, is passed through as it is.
    return pControl->GetNcHitTest() < 0 ? GXHitTest::kClient : pControl->GetNcHitTest();
}

bool GXWindowMain::HandleNcButtonDown(unsigned nMessage, int nHitCode, GXPoint point)
{
    // Popups report the press as handled and do not tell the owner.
    if (m_flags.bPopupWindow)
        return true;
    DispatchScope scope(*this);
    (void)SendToOwner(nMessage, static_cast<std::uintptr_t>(nHitCode), PackPoint(ClientToScreen(point)));
    return false;
}

void GXWindowMain::HandleExitSizeMove()
{
    if (m_flags.bPopupWindow)
        return;
    DispatchScope scope(*this);
    (void)SendToOwner(GXMsg::kExitSizeMove, 0, 0);
}

// A popup posts the close to the owner window's own owner instead of sending it. A child window
// ignores the close. A top-level window sends it to its owner.
void GXWindowMain::HandleClose()
{
    DispatchScope scope(*this);
    if (m_flags.bPopupWindow) {
        if (GetOwnerWindow() != nullptr)
            GetOwnerWindow()->PostToOwner(GXMsg::kClose, 0, 0);
        return;
    }
    if (m_bChild)
        return;
    (void)SendToOwner(GXMsg::kClose, 0, 0);
}

void GXWindowMain::HandleContextMenu(GXPoint screenPoint)
{
    DispatchScope scope(*this);
    (void)SendToOwner(GXMsg::kContextMenu, 0, PackPoint(screenPoint));
}

void GXWindowMain::HandleKillFocus()
{
    // Only a window with no parent window reports losing focus.
    if (m_pParentWindow == nullptr)
        NotifyOwner(GXSkinNotify::kFocusLost, 0);
}

void GXWindowMain::HandleGetMinMaxInfo(SGxMinMaxInfo* pInfo) const
{
    // The order is minimum width, minimum height, maximum width, maximum height. A value of -1
    // leaves the caller's field unchanged.
    const auto& m = m_flags.minMaxSize;
    if (m[2] != -1) {
        pInfo->maxSize.cx = m[2];
        pInfo->maxTrackSize.cx = m[2];
    }
    if (m[3] != -1) {
        pInfo->maxSize.cy = m[3];
        pInfo->maxTrackSize.cy = m[3];
    }
    if (m[0] != -1)
        pInfo->minTrackSize.cx = m[0];
    if (m[1] != -1)
        pInfo->minTrackSize.cy = m[1];
}

int GXWindowMain::HandleGetDlgCode() const
{
    // A window acting as a control answers as a default push button. Otherwise it asks for Tab and
    // all other keys.
    return m_flags.nActAsControl != 0 ? GXDlgCode::kButtonDefPush : GXDlgCode::kWantTabAndAllKeys;
}

const QCursor* GXWindowMain::HandleSetCursor(int nHitCode, GXPoint point) const
{
    // Cursors apply only in the client area of a window that has cursors.
    if (nHitCode != GXHitTest::kClient || m_cursors.empty())
        return nullptr;
    // Controls are judged by their rectangle alone, from the back of the list. A control that
    // returns no cursor lets the ones beneath it answer.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        const GXConBase* pControl = it->get();
        GXRect rect;
        pControl->GetRect(&rect);
        if (!pControl->IsShown() || !Contains(rect, point) || pControl->IsTooSmall())
            continue;
        if (const QCursor* pCursor = pControl->GetCursor(point.x - rect.left, point.y - rect.top))
            return pCursor;
    }
    return nullptr;
}

GSnap* GXWindowMain::GetSnapper()
{
    // The snapper belongs to the top-level widget. Without a widget, the result is null.
    return m_pWidget != nullptr ? GSnap::Of(m_pWidget->window()) : nullptr;
}

// The control is found by pointer comparison only, so a control a handler has already destroyed is
// never dereferenced here.
bool GXWindowMain::IsKnownControl(const GXConBase* pControl) const
{
    if (pControl == nullptr)
        return false;
    for (const auto& p : m_controls) {
        if (p.get() == pControl)
            return true;
    }
    return false;
}

// The maximize button toggles between the maximized and the normal state.
void GXWindowMain::HandleSystemArea(int nHitCode)
{
    if (m_pWidget == nullptr)
        return;
    DispatchScope scope(*this);
    QWidget* pTop = m_pWidget->window();
    if (nHitCode == GXHitTest::kClose)
        pTop->close();
    else if (nHitCode == GXHitTest::kMinButton)
        pTop->showMinimized();
    else if (nHitCode == GXHitTest::kMaxButton)
        pTop->isMaximized() ? pTop->showNormal() : pTop->showMaximized();
}

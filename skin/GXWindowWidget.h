#pragma once

#include "foundation/RectGeometry.h"

#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

class GSnap;
class GXWindowMain;

// Thread: user-interface thread only.
// The Qt face of a skin window: turns Qt's events into the window's
// handlers and copies the window's back buffer to the screen when asked to
// paint. It also runs the skin's own caption drag and border resize, with
// window snapping, since a frameless skin has no title bar for the window
// manager to drag, and the close, minimise and maximise areas a skin marks
// act on release inside the same area. Where the window system does not let
// a program place its windows (Wayland; a window manager that ignores the
// moves we ask for) the caption drag is handed to the window system, which
// then follows the hand itself, without our snapping: on X11 from the
// moment the manager is seen not to follow, within the same drag, and from
// the press once it has refused several drags in a row.
class GXWindowWidget : public QWidget {
public:
    // The resize band along a ResizeBorder skin's edges.
    static constexpr int kFrameWidth = 4;

    GXWindowWidget(GXWindowMain& window, QWidget* pParent, bool bPopup);
    ~GXWindowWidget() override;

    // A skin that asks for double clicks turns them on for every skin
    // window of the program; until then a second press is a press.
    static void EnableDoubleClicks(bool bEnable);

    // Qt's key code as the skin's controls know keys (GXKey); 0 for none.
    [[nodiscard]] static int ToVirtualKey(int nQtKey);

    // How long a caption drag waits for the window system to report the
    // window anywhere but where it started before it counts the moves it
    // asks for as refused, and hands that drag over.
    static constexpr int kMoveAnswerMs = 500;
    // Drags refused in a row, with no drag followed between them, after
    // which every caption drag is handed over from the press: one slow
    // answer on a loaded machine is not a window manager that refuses.
    static constexpr int kRefusedDragsToGiveUp = 3;
    // How often a drag handed over asks whether the hand still holds the
    // button: the window hears no release once the manager has the pointer.
    static constexpr int kHandOverPollMs = 50;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void moveEvent(QMoveEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void keyReleaseEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    // The moved window's place as the window system reports it, during a
    // caption drag.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Press(QMouseEvent* pEvent);
    // hold: where the hand took the moved window, in its own pixels (the
    // window system's place for it may not be the one we asked for last).
    void BeginDrag(int nHitCode, const QPoint& globalPos, const QPoint& hold);
    void Drag(const QPoint& globalPos);
    void EndDrag();
    // Notes where the window system reports the moved window.
    void NoteReportedMove(const QMoveEvent& event);
    // The window system has shown it does not put the window where asked:
    // this drag becomes its own.
    void RefuseDrag();
    // The window system moves the window from here on; false where it
    // cannot (its window manager offers no such move).
    bool HandDragToSystem();
    // The window system's move has ended: the owner hears the drag's end.
    // False when no drag was handed over.
    bool FinishHandOver();

    GXWindowMain& m_window;
    // The drag under way: the hit code it started on (0 for none), where the
    // cursor and the moved window were then, and the snapper consulted.
    int m_nDragCode = 0;
    QPoint m_dragStartCursor;
    QPoint m_dragHold;
    QRect m_dragStartRect;
    GSnap* m_pSnap = nullptr;
    // The caption drag's requests and the window system's answers: whether
    // it asked for another place (m_answerWait runs from then), whether the
    // window system reported the window anywhere but where the drag
    // started, and whether this drag was counted as refused.
    bool m_bAsked = false;
    bool m_bReportedElsewhere = false;
    bool m_bRefused = false;
    QTimer m_answerWait;
    // A drag handed to the window system, until its move ends.
    bool m_bHandedOver = false;
    QTimer m_handOverWatch;
    // A close, minimise or maximise area pressed; it acts on release there.
    int m_nPendingSystemArea = 0;
};

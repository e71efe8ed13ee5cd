// Window placement over Qt: a form's frame rectangle against the work area of its screen.
#include "platform/placement/placement.h"

#include "platform/forms/forms.h"

#include <QGuiApplication>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

namespace win {
namespace {

// Qt knows no minimised or maximised positions; they stay with the window for whoever reads
// the placement back.
constexpr const char* MinPositionProperty = "gomonetsMinPosition";
constexpr const char* MaxPositionProperty = "gomonetsMaxPosition";
// Where a hidden window was placed: its frame's corner, which a window manager gives back to a
// withdrawn window as its own position.
constexpr const char* HiddenFrameProperty = "gomonetsHiddenFrame";

constexpr Qt::WindowStates SizeStates =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

QWidget* TopLevel(HWND Wnd) {
    QWidget* W = FindControl(Wnd);
    return W != nullptr && W->isWindow() ? W : nullptr;
}

QRect WorkArea(const QWidget* W) {
    const QScreen* S = W->screen();
    return S != nullptr ? S->availableGeometry() : QRect();
}

// Nothing until a window manager has framed the window; nothing for a hidden window that was
// placed by its frame and not shown since.
QMargins FrameMargins(const QWidget* W) {
    if (!W->isVisible()) {
        const QVariant Placed = W->property(HiddenFrameProperty);
        if (Placed.isValid() && Placed.toPoint() == W->geometry().topLeft())
            return QMargins();
    }
    const QRect F = W->frameGeometry();
    const QRect G = W->geometry();
    return QMargins(G.left() - F.left(), G.top() - F.top(), F.right() - G.right(),
                    F.bottom() - G.bottom());
}

// Where the X server has a shown window's client area. Qt learns where the window manager put a
// window from the ConfigureNotify that follows, which can come late for a window mapped afresh
// (back from the tray): a placement read then would be one frame off.
std::optional<QPoint> ServerOrigin(const QWidget* W) {
    const auto* X11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWindow* Native = W->windowHandle();
    if (X11 == nullptr || !W->isVisible() || Native == nullptr || Native->handle() == nullptr)
        return std::nullopt;
    // Other platforms (offscreen) may answer the interface without a connection.
    xcb_connection_t* C = X11->connection();
    if (C == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const auto Id = static_cast<xcb_window_t>(Native->winId());
    using TReply = std::unique_ptr<void, decltype(&std::free)>;
    auto* G = xcb_get_geometry_reply(C, xcb_get_geometry(C, Id), nullptr);
    const TReply GeometryHolder(G, &std::free);
    if (G == nullptr)
        return std::nullopt;
    auto* T = xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, Id, G->root, 0, 0),
                                              nullptr);
    const TReply TranslateHolder(T, &std::free);
    if (T == nullptr)
        return std::nullopt;
    const qreal Ratio = W->devicePixelRatioF();
    return QPoint(qRound(T->dst_x / Ratio), qRound(T->dst_y / Ratio));
}

POINT StoredPosition(const QWidget* W, const char* Name) {
    const QVariant V = W->property(Name);
    if (!V.isValid())
        return {-1, -1};
    const QPoint P = V.toPoint();
    return {P.x(), P.y()};
}

LONG ToLong(std::int64_t V) {
    return static_cast<LONG>(std::clamp<std::int64_t>(V, std::numeric_limits<LONG>::min(),
                                                      std::numeric_limits<LONG>::max()));
}

bool OnSomeWorkArea(std::int64_t Left, std::int64_t Top, std::int64_t Width, std::int64_t Height) {
    for (const QScreen* S : QGuiApplication::screens()) {
        const QRect A = S->availableGeometry();
        if (Left < std::int64_t{A.x()} + A.width() && Left + Width > A.x() &&
            Top < std::int64_t{A.y()} + A.height() && Top + Height > A.y())
            return true;
    }
    return false;
}

// Where a frame of that size lies once it is brought onto the work area: its top-left corner
// inside, and as much of it as fits.
std::int64_t IntoRange(std::int64_t Pos, std::int64_t Size, int AreaPos, int AreaSize) {
    const std::int64_t Last =
        std::max<std::int64_t>(AreaPos, std::int64_t{AreaPos} + AreaSize - Size);
    return std::clamp<std::int64_t>(Pos, AreaPos, Last);
}

// A screen DC stands for every window's: the logical resolution is the same for all.
struct TScreenDC {
} ScreenDC;

HDC ScreenHandle() {
    return reinterpret_cast<HDC>(&ScreenDC);
}

} // namespace

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) {
    QWidget* W = TopLevel(hWnd);
    if (W == nullptr || lpwndpl == nullptr || lpwndpl->length != sizeof(WINDOWPLACEMENT))
        return FALSE;
    lpwndpl->flags = 0;
    lpwndpl->showCmd = W->isMinimized()   ? SW_SHOWMINIMIZED
                       : W->isMaximized() ? SW_SHOWMAXIMIZED
                                          : SW_SHOWNORMAL;
    lpwndpl->ptMinPosition = StoredPosition(W, MinPositionProperty);
    lpwndpl->ptMaxPosition = StoredPosition(W, MaxPositionProperty);

    QRect Client = W->geometry();
    const QMargins M = FrameMargins(W);
    if (W->isMaximized() || W->isFullScreen()) {
        const QRect Normal = W->normalGeometry();
        if (Normal.isValid())
            Client = Normal;
    } else if (const std::optional<QPoint> Origin = ServerOrigin(W)) {
        Client.moveTopLeft(*Origin);
    }
    const QRect Area = WorkArea(W);
    const std::int64_t Left = std::int64_t{Client.x()} - M.left() - Area.x();
    const std::int64_t Top = std::int64_t{Client.y()} - M.top() - Area.y();
    lpwndpl->rcNormalPosition = {ToLong(Left), ToLong(Top),
                                 ToLong(Left + M.left() + Client.width() + M.right()),
                                 ToLong(Top + M.top() + Client.height() + M.bottom())};
    return TRUE;
}

BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl) {
    QWidget* W = TopLevel(hWnd);
    if (W == nullptr || lpwndpl == nullptr || lpwndpl->length != sizeof(WINDOWPLACEMENT) ||
        lpwndpl->showCmd > SW_FORCEMINIMIZE)
        return FALSE;
    if ((lpwndpl->flags & WPF_SETMINPOSITION) != 0)
        W->setProperty(MinPositionProperty,
                       QPoint(lpwndpl->ptMinPosition.x, lpwndpl->ptMinPosition.y));
    W->setProperty(MaxPositionProperty, QPoint(lpwndpl->ptMaxPosition.x, lpwndpl->ptMaxPosition.y));

    // Qt sets the normal rectangle of a window only in the normal state; the state asked for
    // follows.
    const Qt::WindowStates Old = W->windowState();
    const Qt::WindowStates Normal = Old & ~SizeStates;
    if (Old != Normal)
        W->setWindowState(Normal);

    const RECT& R = lpwndpl->rcNormalPosition;
    const QMargins M = FrameMargins(W);
    const QRect Area = WorkArea(W);
    QSize Client = W->size();
    if (W->minimumSize() != W->maximumSize()) {
        // No wider or higher than the whole desktop, whatever the record says.
        const QSize Desktop = W->screen() != nullptr ? W->screen()->virtualSize() : W->size();
        const std::int64_t Width = std::int64_t{R.right} - R.left - M.left() - M.right();
        const std::int64_t Height = std::int64_t{R.bottom} - R.top - M.top() - M.bottom();
        Client = QSize(
            static_cast<int>(std::clamp<std::int64_t>(Width, 1, std::max(1, Desktop.width()))),
            static_cast<int>(std::clamp<std::int64_t>(Height, 1, std::max(1, Desktop.height()))));
        Client = Client.expandedTo(W->minimumSize()).boundedTo(W->maximumSize());
    }
    const std::int64_t FrameWidth = std::int64_t{Client.width()} + M.left() + M.right();
    const std::int64_t FrameHeight = std::int64_t{Client.height()} + M.top() + M.bottom();
    std::int64_t Left = std::int64_t{R.left} + Area.x();
    std::int64_t Top = std::int64_t{R.top} + Area.y();
    if (!OnSomeWorkArea(Left, Top, FrameWidth, FrameHeight)) {
        // Saved on a screen that is gone, or written by hand: a window nobody can reach is lost.
        if (Area.isValid()) {
            Left = IntoRange(Left, FrameWidth, Area.x(), Area.width());
            Top = IntoRange(Top, FrameHeight, Area.y(), Area.height());
        } else {
            Left = 0;
            Top = 0;
        }
    }
    if (Client != W->size())
        W->resize(Client);
    const QPoint Frame(static_cast<int>(Left), static_cast<int>(Top));
    QWindow* Native = W->windowHandle();
    if (W->isVisible() || lpwndpl->showCmd != SW_HIDE || Native == nullptr ||
        !W->testAttribute(Qt::WA_WState_Created)) {
        // Shown, Qt knows the frame; never shown, Qt asks the window manager to put the frame
        // there when it first maps the window.
        W->move(Frame);
        W->setProperty(HiddenFrameProperty, QVariant());
    } else {
        // Hidden after it was shown, and to stay hidden: the frame that Qt remembers is gone, and
        // a move would place the client where the frame belongs, one title bar too high. The
        // window manager is asked for the frame's place instead (NorthWest gravity), as at the
        // first showing.
        W->setGeometry(QRect(Frame, W->size()));
        Native->setFramePosition(Frame);
        W->setProperty(HiddenFrameProperty, Frame);
    }

    Qt::WindowStates State = Normal;
    switch (lpwndpl->showCmd) {
    case SW_HIDE:
    case SW_SHOW:
    case SW_SHOWNA:
        State = Old;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        State = Normal | Qt::WindowMinimized;
        if ((lpwndpl->flags & WPF_RESTORETOMAXIMIZED) != 0)
            State |= Qt::WindowMaximized;
        break;
    case SW_SHOWMAXIMIZED:
        State = Normal | Qt::WindowMaximized;
        break;
    default:
        break;
    }
    if (State != W->windowState())
        W->setWindowState(State);
    if (lpwndpl->showCmd == SW_HIDE) {
        if (W->isVisible())
            W->hide();
    } else if (!W->isVisible()) {
        W->show();
    }
    return TRUE;
}

BOOL IsWindowVisible(HWND hWnd) {
    const QWidget* W = TopLevel(hWnd);
    return W != nullptr && W->isVisible() ? TRUE : FALSE;
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    const QWidget* W = TopLevel(hWnd);
    if (W == nullptr || nIndex != GWL_STYLE)
        return 0;
    LONG Style = 0;
    if (W->isVisible())
        Style |= WS_VISIBLE;
    // Minimised from maximised, Qt keeps both; Windows only the one shown.
    if (W->isMinimized())
        Style |= WS_MINIMIZE;
    else if (W->isMaximized())
        Style |= WS_MAXIMIZE;
    if (W->minimumSize() != W->maximumSize())
        Style |= WS_THICKFRAME;
    return Style;
}

int GetSystemMetrics(int nIndex) {
    const QScreen* S = QGuiApplication::primaryScreen();
    switch (nIndex) {
    case SM_CXSCREEN:
        return S != nullptr ? S->geometry().width() : 0;
    case SM_CYSCREEN:
        return S != nullptr ? S->geometry().height() : 0;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    default:
        return 0;
    }
}

HDC GetDC(HWND hWnd) {
    return hWnd == nullptr || TopLevel(hWnd) != nullptr ? ScreenHandle() : nullptr;
}

int ReleaseDC(HWND, HDC hDC) {
    return hDC == ScreenHandle() ? 1 : 0;
}

int GetDeviceCaps(HDC hdc, int index) {
    const QScreen* S = QGuiApplication::primaryScreen();
    if (hdc != ScreenHandle() || S == nullptr)
        return 0;
    switch (index) {
    case LOGPIXELSX:
        return qRound(S->logicalDotsPerInchX());
    case LOGPIXELSY:
        return qRound(S->logicalDotsPerInchY());
    default:
        return 0;
    }
}

} // namespace win

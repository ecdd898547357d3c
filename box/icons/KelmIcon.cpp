// Sections: live controls and lookups; construction and set-up; input;
// hover, tooltip and highlight; file facts and thumbnails; painting.
#include "box/icons/KelmIcon.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <unordered_set>

#include "app/CommonHelpers.h"
#include "box/BoxRuntime.h"
#include "box/BoxWindowHooks.h"
#include "box/icons/IconDisplayRules.h"
#include "box/icons/IconLog.h"
#include "box/icons/ShellIconImages.h"
#include "box/icons/WildcardMatch.h"
#include "ui/core/D2DResources.h"
#include "ui/core/DpiScale.h"
#include "ui/core/DragDropState.h"
#include "ui/core/DrawingHelpers.h"
#include "ui/core/KelmWindow.h"
#include "ui/core/ThemeColors.h"

// Generation that file facts are checked against: an icon whose stored generation differs reads
// its facts again on its next paint, so raising this value marks the facts of every icon as stale
// at once.
uint32_t s_iconFileFactsGeneration = 1;

namespace TessikDesktopContainer
{

// ---------------------------------------------------------------- live controls and lookups

namespace
{

// Timer procedures get only an id made from a control's address; they act
// only on addresses of controls that are still alive.
std::unordered_set<KelmIcon*>& LiveIcons()
{
    // A function-local static, so the set exists before the first control is built; the
    // constructor inserts and the destructor erases, and nothing else changes it.
    static std::unordered_set<KelmIcon*> live;
    return live;
}

// Turns a timer id back into a control, but returns it only when that address is in the live set.
// A destroyed control's address gives nullptr, and nothing is dereferenced before the lookup.
KelmIcon* LiveIconAt(UINT_PTR address)
{
    auto* icon = reinterpret_cast<KelmIcon*>(address);
    return LiveIcons().count(icon) ? icon : nullptr;
}

// Maps a window handle to its framework window through WindowMap; a null handle or one that is not
// registered gives nullptr.
KelmWindow* FrameworkWindow(HWND window)
{
    if (!window)
        return nullptr;
    auto found = WindowMap.find(window);
    return found == WindowMap.end() ? nullptr : found->second;
}

// Linear search of the box runtimes for the one whose window is this handle's framework window. It
// runs on every paint and input event. Callers treat nullptr as a grid box with spacing mode 0.
const BoxRuntime* RuntimeForWindow(HWND window)
{
    const KelmWindow* frame = FrameworkWindow(window);
    if (!frame)
        return nullptr;
    for (const auto& [box, runtime] : s_boxRuntimes) {
        if (box.get() == frame)
            return &runtime;
    }
    return nullptr;
}

float ClientWidthDips(HWND window)
{
    RECT client{};
    if (!window || !GetClientRect(window, &client))
        return 0.0f;
    return static_cast<float>(client.right - client.left) / static_cast<float>(DpiScale);
}

// Client height in DIPs, computed the same way as the width; 0 when there is no window or the
// rectangle cannot be read.
float ClientHeightDips(HWND window)
{
    RECT client{};
    if (!window || !GetClientRect(window, &client))
        return 0.0f;
    return static_cast<float>(client.bottom - client.top) / static_cast<float>(DpiScale);
}

// Only these four extensions, matched without regard to case, count as images: they get a decoded
// thumbnail instead of the shell icon.
bool IsImagePath(const std::wstring& path)
{
    return WildcardMatchNoCase(L"*.png", path) || WildcardMatchNoCase(L"*.jpg", path) ||
           WildcardMatchNoCase(L"*.jpeg", path) || WildcardMatchNoCase(L"*.bmp", path);
}

// Text after the last backslash or slash: "C:\a\b.txt" gives "b.txt". A path with no separator
// comes back whole, and one ending in a separator gives an empty name.
std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Outline colour of a selected cell, used only for the selection background in Paint.
constexpr COLORREF kSelectionAccent = 0xFB7952;

} // namespace

// ---------------------------------------------------------------- construction and set-up

KelmIcon::KelmIcon()
{
    // Registers the control so that timer procedures can later find it by its address.
    LiveIcons().insert(this);
}

// Unregisters first, so a timer that still fires afterwards finds no control. Its timers and
// animations are then stopped on its window, because their callbacks hold this control's address.
KelmIcon::~KelmIcon()
{
    LiveIcons().erase(this);
    if (window) {
        KillTimers(window);
        StopAnimations(window);
    }
}

// Places the control in a square cell of the given size and replaces every callback. A new path
// drops the thumbnail, preview and facts that were cached for the old file. The same path keeps
// them, so calling this again for an unchanged file costs no disk reads.
void KelmIcon::Setup(int newX, int newY, int size, const wchar_t* newPath, const wchar_t* newLabel,
                     std::function<void()> open, std::function<void(const std::wstring&)> textDrop,
                     std::function<void(const bool&)> hoverMove, std::function<void()> dragStart,
                     std::function<void()> contextMenu)
{
    x = newX;
    y = newY;
    w = h = size;
    const std::wstring next = newPath ? newPath : L"";
    if (next != path) {
        // Another file: what was read or decoded for the old one is stale.
        path = next;
        thumbnail.Reset();
        thumbnailTarget = nullptr;
        thumbnailTried = false;
        thumbnailRequest.reset();
        previewText.clear();
        previewLoaded = false;
        facts = FileFacts();
    }
    // A null label becomes empty, which draws no grid label.
    label = newLabel ? newLabel : L"";
    onOpen = std::move(open);
    onTextDrop = std::move(textDrop);
    onHoverMove = std::move(hoverMove);
    // onDragStart is called without a check on a drag move and when the hold timer fires, so it is
    // never left empty: a missing callback becomes a no-op.
    onDragStart = dragStart ? std::move(dragStart) : std::function<void()>([] {});
    onContextMenu = std::move(contextMenu);
}

// When the control moves to another window, its timers and animations there are cancelled and the
// hover, tooltip and highlight state is reset, so it starts unhighlighted in the new window. In
// either case it is then painted through CreateCtl.
void KelmIcon::AttachCtl(HWND newWindow, ID2D1HwndRenderTarget* target, std::shared_ptr<KelmIcon>)
{
    if (window && window != newWindow) {
        // Timers and animations run on the window they were started on; left
        // there they would fire for a control that now lives elsewhere.
        KillTimers(window);
        StopAnimations(window);
        holdTimerArmed = false;
        highlightUp = false;
        highlightValue = 0.0;
        tooltipValue = 0.0;
        tooltipHoverState = false;
    }
    window = newWindow;
    CreateCtl(newWindow, target);
}

// Kills both timers of this control on the given window; ids that are not set are ignored.
void KelmIcon::KillTimers(HWND on)
{
    KillTimer(on, TooltipTimerId());
    KillTimer(on, HoldTimerId());
}

// Animation ids are reset even when the window has no framework window, so a later stop never
// targets an id that belongs to another window.
void KelmIcon::StopAnimations(HWND on)
{
    if (KelmWindow* frame = FrameworkWindow(on)) {
        if (highlightAnimationId != -1)
            frame->StopAnimation(highlightAnimationId);
        if (tooltipAnimationId != -1)
            frame->StopAnimation(tooltipAnimationId);
    }
    highlightAnimationId = -1;
    tooltipAnimationId = -1;
}

// Invalidates the whole client area without erasing it; does nothing before the control is
// attached to a window.
void KelmIcon::Repaint() const
{
    if (window)
        InvalidateRect(window, nullptr, FALSE);
}

// True while a drag started in the box windows is running or a file drag over a box has been
// accepted.
bool KelmIcon::DragOrFileDragRunning()
{
    return s_boxWindowHooks.DragInProgress() || s_dragOverAccepted;
}

// Hit rectangle of the cell, computed by ComputeIconHitRect from the position, size and path plus
// the box's layout settings. The view width is passed only for list rows, which stretch across the
// window.
Brevin::kelmRect KelmIcon::GetRect()
{
    const BoxRuntime* box = RuntimeForWindow(window);
    IconCellInput input;
    input.x = x;
    input.y = y;
    input.w = w;
    input.h = h;
    input.listView = box && box->IsListView;
    input.spacingMode = box ? box->IconSpacingMode : 0;
    input.viewWidth = input.listView ? ClientWidthDips(window) : 0.0f;
    input.path = &path;
    const IconHitRect rect = ComputeIconHitRect(input);
    return {rect.x, rect.y, rect.w, rect.h};
}

// ---------------------------------------------------------------- input

int KelmIcon::OnDropText(const Brevin::kelmPoint&, Brevin::kelmEvent event, std::wstring text)
{
    // Only a files-drop event forwards the text. A failure is logged and 0 is returned in every
    // case.
    try {
        if (event == Brevin::KELM_DROP_FILES) {
            if (onTextDrop)
                onTextDrop(text);
            Repaint();
        }
    } catch (const std::exception& e) {
        LogIconError(L"Text drop on an icon failed: " + std::wstring(e.what(), e.what() + strlen(e.what())));
    } catch (...) {
        LogIconError(L"Text drop on an icon failed.");
    }
    return 0;
}

int KelmIcon::AddEvent(const Brevin::kelmPoint& pixelPoint, Brevin::kelmEvent event)
{
    try {
        // Mouse events come in client pixels; distances are compared in DIPs.
        const double scale = DpiScale > 0 ? DpiScale : 1.0;
        const Brevin::kelmPoint point{static_cast<int32_t>(pixelPoint.x / scale),
                                      static_cast<int32_t>(pixelPoint.y / scale)};
        const BoxRuntime* box = RuntimeForWindow(window);

        // The release opens right away when double-click opening is off, when the box waits for a
        // drop, or during a drag. Otherwise the opening comes from the double click, and this
        // release only disarms the hold timer.
        if (event == Brevin::KELM_LBUTTON_UP) {
            if (!s_doubleClickAction || (box && box->dropPending) || DragOrFileDragRunning()) {
                OnMouseUp();
            } else if (holdTimerArmed) {
                // The release waits for a double click, but the hold timer
                // must not turn this still click into a drag.
                KillTimer(window, HoldTimerId());
                holdTimerArmed = false;
            }
            return 0;
        }

        // A double click arrives with the button down by definition; the
        // key state may still lag behind the message.
        if (event != Brevin::KELM_LBUTTON_DBLCLK && pressedFlag && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
            pressedFlag = false;
            elasticX = elasticY = 0.0f;
            if (holdTimerArmed) {
                KillTimer(window, HoldTimerId());
                holdTimerArmed = false;
            }
            Repaint();
        }

        switch (event) {
        case Brevin::KELM_LBUTTON_DBLCLK:
            if (s_doubleClickAction)
                OnMouseUp();
            break;
        case Brevin::KELM_LBUTTON_DOWN:
            // The press point is kept in DIPs; moves are measured from it.
            pressPoint = point;
            pressedFlag = true;
            BeginPress();
            break;
        case Brevin::KELM_RBUTTON_UP:
            if (onContextMenu)
                onContextMenu();
            break;
        case Brevin::KELM_MOUSE_MOVE: {
            // While hover is suspended or the control is being dragged away (dragMode 2), moves
            // only repaint and change no hover or press state.
            if (hoverSuspended || dragMode == 2) {
                Repaint();
                break;
            }
            hovered = true;
            if (pressedFlag) {
                const double dx = static_cast<double>(point.x) - pressPoint.x;
                const double dy = static_cast<double>(point.y) - pressPoint.y;
                const double d = std::sqrt(dx * dx + dy * dy);
                // Past 2 DIPs of movement the hold timer is cancelled, so a moving press can no
                // longer turn into a drag through the timer.
                if (d > 2.0 && holdTimerArmed) {
                    KillTimer(window, HoldTimerId());
                    holdTimerArmed = false;
                }
                // The drag starts beyond 2/5 of the cell's width or height: 19.2 DIPs for a 48-DIP
                // cell. In list view any move while pressed starts it, even at zero distance.
                if (d > w / 2.5 || d > h / 2.5 || (box && box->IsListView)) {
                    pressPoint = point;
                    elasticX = elasticY = 0.0f;
                    pressedFlag = false;
                    Repaint();
                    // Last: the drag may run a modal system drag loop.
                    onDragStart();
                } else if (d > 2.0) {
                    // Elastic pull that grows more slowly than the distance: at d = 10 the divisor
                    // is 10/12 + 1.8 ≈ 2.63, so a 10-DIP move along x shifts the icon by about 3.8
                    // DIPs.
                    const float s = static_cast<float>(d) / 12.0f + 1.8f;
                    elasticX = static_cast<float>(dx) / s;
                    elasticY = static_cast<float>(dy) / s;
                    Repaint();
                } else if (elasticX != 0.0f || elasticY != 0.0f) {
                    elasticX = elasticY = 0.0f;
                    Repaint();
                }
            }
            // Repaints while the highlight is not yet rising, so the next Paint can start its
            // animation through UpdateHighlight.
            if (!highlightUp)
                Repaint();
            // A dimmed control does not report hover moves.
            if (!dimmed && onHoverMove)
                onHoverMove(false);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        LogIconError(L"Icon input failed: " + std::wstring(e.what(), e.what() + strlen(e.what())));
    } catch (...) {
        LogIconError(L"Icon input failed.");
    }
    return 0;
}

void KelmIcon::OnMouseUp()
{
    // Returns early, changing nothing else, when no press was started and the control is not being
    // dragged.
    if (holdTimerArmed) {
        KillTimer(window, HoldTimerId());
        holdTimerArmed = false;
    }
    if (hoverSuspended)
        Repaint();
    if (!pressStarted && dragMode == 0)
        return;
    hovered = false;
    pressStarted = false;
    // Counts as a click only while the press is still held and the elastic offset is under 0.2
    // DIPs on both axes. Any pull beyond 2 DIPs sets an offset of about 1 DIP or more (at d = 2.01
    // the divisor is about 1.97), so it is no click unless the pointer came back within 2 DIPs.
    const bool click = pressedFlag && std::fabs(elasticX) < 0.2f && std::fabs(elasticY) < 0.2f;
    pressedFlag = false;
    elasticX = elasticY = 0.0f;
    Repaint();
    // Last: opening may show a modal message or remove this very record.
    if (click && onOpen)
        onOpen();
}

// Clears hover, press and elastic state and cancels the hold timer without opening anything.
void KelmIcon::OnMouseDown()
{
    if (holdTimerArmed) {
        KillTimer(window, HoldTimerId());
        holdTimerArmed = false;
    }
    hovered = false;
    pressedFlag = false;
    elasticX = elasticY = 0.0f;
    Repaint();
}

// Marks the press and arms a 600 ms hold timer: holding still for that long starts a drag through
// HoldTimerProc.
void KelmIcon::BeginPress()
{
    pressed = true;
    pressStarted = true;
    holdTimerArmed = true;
    if (window)
        SetTimer(window, HoldTimerId(), 600, &KelmIcon::HoldTimerProc);
    Repaint();
}

void CALLBACK KelmIcon::HoldTimerProc(HWND window, UINT, UINT_PTR id, DWORD)
{
    // Killed first, so the timer fires once whatever happens below.
    KillTimer(window, id);
    try {
        // Acts only when the control at id - 1 is alive, still on this window, still armed and
        // still pressed. Otherwise a release, a move or a destroyed control makes this a no-op.
        KelmIcon* icon = LiveIconAt(id - 1);
        if (!icon || icon->window != window || !icon->holdTimerArmed || !icon->pressedFlag)
            return;
        icon->holdTimerArmed = false;
        icon->elasticX = icon->elasticY = 0.0f;
        icon->pressedFlag = false;
        icon->Repaint();
        icon->onDragStart();
    } catch (...) {
        LogIconError(L"Icon hold timer failed.");
    }
}

// ---------------------------------------------------------------- hover, tooltip and highlight

void KelmIcon::UpdateHoverAndTooltip()
{
    // Acts only when hover has changed since the last call, so repeated paints do not restart the
    // timer or the fade.
    if (hovered == tooltipHoverState)
        return;
    KelmWindow* frame = FrameworkWindow(window);
    if (tooltipAnimationId != -1 && frame)
        frame->StopAnimation(tooltipAnimationId);
    tooltipAnimationId = -1;
    // Hovering arms a 600 ms timer before the tooltip fades in. Leaving cancels that timer and
    // fades tooltipValue from its current value to 0 over 0.2, clearing the animation id when the
    // fade ends.
    if (hovered) {
        if (window)
            SetTimer(window, TooltipTimerId(), 600, &KelmIcon::ToolTipTimerProc);
    } else {
        if (window)
            KillTimer(window, TooltipTimerId());
        if (tooltipValue > 0.0 && frame) {
            frame->StartAnimationTimer();
            tooltipAnimationId = frame->AnimateVariable<double>(tooltipValue, tooltipValue, 0.0, 0.2, nullptr,
                                                                [this] { tooltipAnimationId = -1; });
        }
    }
    tooltipHoverState = hovered;
}

// One-shot timer: it is killed first and acts only if the control is alive, still on this window
// and still hovered. A fade that is already running is left alone, so it is never restarted.
void CALLBACK KelmIcon::ToolTipTimerProc(HWND window, UINT, UINT_PTR id, DWORD)
{
    KillTimer(window, id);
    try {
        KelmIcon* icon = LiveIconAt(id);
        if (!icon || icon->window != window || !icon->hovered || icon->tooltipAnimationId != -1)
            return;
        KelmWindow* frame = FrameworkWindow(window);
        if (!frame)
            return;
        frame->StartAnimationTimer();
        // Fades tooltipValue to 1 over 0.2; the completion callback clears the id so a later hover
        // change can animate again.
        icon->tooltipAnimationId = frame->AnimateVariable<double>(icon->tooltipValue, icon->tooltipValue, 1.0, 0.2,
                                                                  nullptr, [icon] { icon->tooltipAnimationId = -1; });
    } catch (...) {
        LogIconError(L"Icon tooltip timer failed.");
    }
}

void KelmIcon::UpdateHighlight()
{
    KelmWindow* frame = FrameworkWindow(window);
    if (!frame)
        return;
    // Rises only while hovered, not dimmed and not already rising; falls once hover ends or the
    // control is dimmed. highlightUp records the direction, so later paints do not restart a
    // running animation.
    const bool rising = hovered && !dimmed && !highlightUp && highlightValue < 1.0;
    const bool falling = (!hovered || dimmed) && highlightUp && highlightValue > 0.0;
    if (!rising && !falling)
        return;
    if (highlightAnimationId != -1)
        frame->StopAnimation(highlightAnimationId);
    highlightUp = rising;
    frame->StartAnimationTimer();
    auto done = [this] { highlightAnimationId = -1; };
    // Rise and fall use different Bezier easing curves with the same duration of 0.25.
    if (rising)
        highlightAnimationId = frame->AnimateVariableWithBezier<double>(highlightValue, highlightValue, 1.0, 0.25, 0.25,
                                                                        0.1, 0.25, 1.0, done);
    else
        highlightAnimationId = frame->AnimateVariableWithBezier<double>(highlightValue, highlightValue, 0.0, 0.25, 0.42,
                                                                        0.0, 0.58, 1.0, done);
}

// ---------------------------------------------------------------- file facts and thumbnails

const std::wstring& KelmIcon::SizeText()
{
    // Reads the facts at once when they are stale, outside the paints' disk share, and returns the
    // size text.
    RefreshFileFacts();
    return facts.sizeText;
}

void KelmIcon::RefreshFileFacts()
{
    // Facts loaded under the current generation are kept, with no disk access.
    if (facts.loaded && facts.generation == s_iconFileFactsGeneration)
        return;
    // Read once per folder sync, not on every paint: a box of a few hundred
    // icons would otherwise stat and list the disk 60 times a second.
    facts = FileFacts();
    // Marked as read before the stat, so a missing file counts as read (exists false) and is not
    // asked again until the generation changes.
    facts.loaded = true;
    facts.generation = s_iconFileFactsGeneration;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return;
    facts.exists = true;
    facts.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (facts.folder) {
        // Folders show this fixed text in the size column instead of a byte count.
        facts.sizeText = L"文件夹";
        std::error_code error;
        // Collects at most four entries for the 2×2 folder preview. "desktop.ini", compared in
        // lower case, is skipped and does not count toward the four. An error while listing simply
        // ends the list.
        for (std::filesystem::directory_iterator it(path, error), end;
             !error && it != end && facts.folderEntries.size() < 4; it.increment(error)) {
            std::wstring name = it->path().filename().wstring();
            for (wchar_t& c : name)
                c = static_cast<wchar_t>(std::towlower(c));
            if (name != L"desktop.ini")
                facts.folderEntries.push_back(it->path().wstring());
        }
    } else {
        // The two 32-bit halves are joined into one 64-bit size before formatting.
        facts.sizeText = FormatIconSizeText((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    }
}

namespace
{

// A stat or a peek into a file is a few microseconds on a local disk, but
// a folder just changed by thousands of files (under Wine), a network
// share or a waking drive makes each take milliseconds: a paint that
// brought a screenful of new icons into view held the thread for most of a
// second. Paints read at most this much in any 100 ms; icons past it keep
// what they showed, and their window is painted again when the next 100 ms
// begin.
std::chrono::milliseconds s_diskShare{30};
// The share is measured per 100 ms stretch; s_diskShare defaults to 30 ms and can be changed for
// tests.
constexpr std::chrono::milliseconds kDiskShareStretch{100};

// The windows whose paints left reads undone, painted again once the next
// share is there.
std::vector<HWND>& WindowsWaitingForTheDisk()
{
    // Each window appears at most once; ReadWithinShare checks this before adding one.
    static std::vector<HWND> windows;
    return windows;
}

// A one-shot thread timer. The list is swapped out before the windows are invalidated, so windows
// that overrun the share again while painting go into a fresh list.
void CALLBACK PaintWindowsWaitingForTheDisk(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    std::vector<HWND> windows;
    windows.swap(WindowsWaitingForTheDisk());
    for (HWND window : windows) {
        if (IsWindow(window))
            InvalidateRect(window, nullptr, FALSE);
    }
}

// Runs read within the paints' share of the disk; false when the share is
// spent (nothing was read: the window is painted again later).
template <class Read> bool ReadWithinShare(HWND paintWindow, Read&& read)
{
    using Clock = std::chrono::steady_clock;
    // Statics shared by every paint on this thread. The start point is initially the clock's
    // epoch, so the first call always opens a new stretch.
    static Clock::time_point s_stretchStart;
    static Clock::duration s_spent{};
    const Clock::time_point now = Clock::now();
    if (now - s_stretchStart > kDiskShareStretch) {
        s_stretchStart = now;
        s_spent = Clock::duration::zero();
    }
    // The check comes before the read, so one read can overshoot: with 29 ms spent and a 20 ms
    // read, 49 ms are spent in that stretch.
    if (s_spent > s_diskShare) {
        std::vector<HWND>& waiting = WindowsWaitingForTheDisk();
        // With no window, or one that is already waiting, it simply refuses; only a new window is
        // queued.
        if (!paintWindow || std::find(waiting.begin(), waiting.end(), paintWindow) != waiting.end())
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(kDiskShareStretch - (now - s_stretchStart));
        // Only the first waiting window sets the timer, for the rest of the stretch plus 1 ms: 70
        // ms into the stretch gives 31 ms. If the timer cannot be set, the window is invalidated
        // at once instead.
        if (waiting.empty() && !SetTimer(nullptr, 0, static_cast<UINT>(std::max<long long>(left.count(), 0) + 1),
                                         PaintWindowsWaitingForTheDisk)) {
            InvalidateRect(paintWindow, nullptr, FALSE);
            return false;
        }
        waiting.push_back(paintWindow);
        return false;
    }
    read();
    // Only the time of reads that actually ran is charged against the share.
    s_spent += Clock::now() - now;
    return true;
}

} // namespace

// Sets the disk share per 100 ms stretch.
void SetPaintDiskShareForTesting(std::chrono::milliseconds share)
{
    s_diskShare = share;
}

void KelmIcon::RefreshFileFactsWithinShare(HWND paintWindow)
{
    // The same freshness check as RefreshFileFacts, done first so that facts already read neither
    // spend the share nor queue the window.
    if (facts.loaded && facts.generation == s_iconFileFactsGeneration)
        return;
    ReadWithinShare(paintWindow, [this] { RefreshFileFacts(); });
}

void KelmIcon::LoadThumbnail(ID2D1RenderTarget* target, HWND paintWindow)
{
    // Marked as tried at once, so later paints do not request it again; a new path or render
    // target clears the mark.
    thumbnailTried = true;
    thumbnailTarget = target;
    thumbnail.Reset();
    // The decoded result is collected on later paints by TakeDecodedThumbnail.
    thumbnailRequest = RequestThumbnail(path, 128.0, paintWindow);
}

void KelmIcon::TakeDecodedThumbnail(ID2D1RenderTarget* target)
{
    // Nothing happens until the request reports that it is done.
    if (!thumbnailRequest || !thumbnailRequest->done)
        return;
    // The request is moved out and released whether or not it produced pixels. Empty pixels leave
    // no thumbnail, and because the icon stays marked as tried, the shell icon is shown until the
    // path or target changes.
    const std::shared_ptr<ThumbnailRequest> decoded = std::move(thumbnailRequest);
    if (decoded->pixels.empty())
        return;
    ComPtr<ID2D1Bitmap> bitmap;
    // Pixels are 32-bit BGRA with premultiplied alpha, 4 bytes per pixel per row. If the bitmap
    // cannot be made, the thumbnail stays empty.
    if (SUCCEEDED(target->CreateBitmap(
            D2D1::SizeU(decoded->width, decoded->height), decoded->pixels.data(), decoded->width * 4,
            D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
            &bitmap)))
        thumbnail = bitmap;
}

// ---------------------------------------------------------------- painting

void KelmIcon::DrawLabel(const KelmIcon& icon, ID2D1RenderTarget* target, const std::wstring& text, float lx, float ly,
                         float width, float height, float size, COLORREF colour, float alpha, bool centred)
{
    // Glow styles draw size 10 at 11.5. Styles 1 and 2 use fixed text and glow colours, with style
    // 1's glow at 0.16 against 0.08. Style 3 glows the given colour on the theme base. Any other
    // style draws plain Segoe UI text.
    const float glowSize = size == 10.0f ? 11.5f : size;
    switch (icon.labelStyle) {
    case 1:
    case 2:
        DrawTextGlow(target, lx, ly, width, height, text.c_str(), glowSize, 0xFFFFFF, 0x000000, 0.0f, 1.2f, 4.0f,
                     icon.labelStyle == 1 ? 0.16f : 0.08f, alpha, centred);
        break;
    case 3:
        DrawTextGlow(target, lx, ly, width, height, text.c_str(), glowSize, colour, ThemeBaseColor.Ref(), 0.0f, 1.2f,
                     4.0f, 0.08f, alpha, centred);
        break;
    default:
        DrawTextInRect(target, lx, ly, width, height, text.c_str(), size, colour, L"Segoe UI", alpha, centred);
        break;
    }
}

// The semibold variant of DrawLabel; its glow styles are drawn without the centring flag.
void KelmIcon::DrawLabelSemibold(const KelmIcon& icon, ID2D1RenderTarget* target, const std::wstring& text, float lx,
                                 float ly, float width, float height, float size, COLORREF colour, float alpha,
                                 bool centred)
{
    const float glowSize = size == 10.0f ? 11.5f : size;
    switch (icon.labelStyle) {
    case 1:
    case 2:
        DrawTextGlowSemibold(target, lx, ly, width, height, text.c_str(), glowSize, 0xFFFFFF, 0x000000, 0.0f, 1.2f,
                             4.0f, icon.labelStyle == 1 ? 0.16f : 0.08f, alpha);
        break;
    case 3:
        DrawTextGlowSemibold(target, lx, ly, width, height, text.c_str(), glowSize, colour, ThemeBaseColor.Ref(), 0.0f,
                             1.2f, 4.0f, 0.08f, alpha);
        break;
    default:
        DrawTextSemibold(target, lx, ly, width, height, text.c_str(), size, colour, L"Segoe UI", alpha, centred);
        break;
    }
}

void KelmIcon::CreateCtl(HWND paintWindow, ID2D1HwndRenderTarget* target)
{
    try {
        // A control painted before it was attached takes this window as its own, so its timers and
        // repaints go there.
        if (!window)
            window = paintWindow;
        // Any exception from painting is logged with the path and does not leave the paint of the
        // window.
        Paint(paintWindow, target);
    } catch (const std::exception& e) {
        LogIconError(L"Icon paint of '" + path + L"' failed: " + std::wstring(e.what(), e.what() + strlen(e.what())));
    } catch (...) {
        LogIconError(L"Icon paint of '" + path + L"' failed.");
    }
}

void KelmIcon::Paint(HWND paintWindow, ID2D1HwndRenderTarget* target)
{
    // Hover and tooltip state is updated even when there is no render target.
    UpdateHoverAndTooltip();
    if (!target)
        return;
    InstallShellIconLoader();
    // Dimming multiplies the opacity by 0.4: a fading-in icon at 0.5 that is dimmed draws at 0.2.
    // At 0.01 or below nothing is drawn.
    const float op = (dimmed ? 0.4f : 1.0f) * opacity;
    if (op <= 0.01f)
        return;
    UpdateHighlight();
    const float hv = static_cast<float>(highlightValue);
    // On its way in or to its place: its texts may come a frame or two
    // later, when a paint full of such icons has time left to prepare them.
    const bool moving = opacity < 1.0f || !settled;

    const BoxRuntime* box = RuntimeForWindow(paintWindow);
    const bool list = box && box->IsListView;
    const int spacingMode = box ? box->IconSpacingMode : 0;
    const bool defaultFolderIcon = box && box->ShowDefaultFolderIcon;
    const bool isText = !list && WildcardMatchNoCase(L"*.txt", path);
    const bool isImage = IsImagePath(path);
    const float X = static_cast<float>(x) + elasticX;
    const float Y = static_cast<float>(y) + elasticY;
    float W, H, S, T;
    // A list row runs from x to 20 DIPs short of the right edge, is 30 DIPs high and holds a
    // 24-DIP icon 3 DIPs down. A text card is twice the cell wide plus 12, so a 48-DIP cell gives
    // 108.
    if (list) {
        W = ClientWidthDips(paintWindow) - static_cast<float>(x) - 20.0f;
        H = 30.0f;
        S = 24.0f;
        T = 3.0f;
    } else {
        W = static_cast<float>(isText ? 2 * w + 12 : w);
        H = static_cast<float>(h);
        S = static_cast<float>(w);
        T = 0.0f;
    }
    int mxi = 0, myi = 0;
    IconSpacingMargins(list, spacingMode, mxi, myi);
    const float mx = static_cast<float>(mxi), my = static_cast<float>(myi);

    // Cells more than 150 DIPs above or below the client area are skipped before any disk read, so
    // off-screen icons cost no share.
    if (Y + H < -150.0f || Y > ClientHeightDips(paintWindow) + 150.0f)
        return;

    const COLORREF text = ThemeTextColor.Ref();
    const COLORREF deep = ThemeShade30.Ref();
    if (dragMode == 2)
        return;
    // While files are dragged over it (dragMode 1), the cell draws a faint placeholder, stacked
    // three deep when two or more files are dropped, and returns.
    if (dragMode == 1) {
        if (s_droppedFiles.size() >= 2) {
            DrawRoundRect(target, X + 5, Y + 5, W - 3, H - 3, deep, 11.5f, 0.6f * op, 1.0f, text, 0.2f * op);
            DrawRoundRect(target, X + 10, Y + 10, W - 6, H - 6, deep, 11.0f, 0.3f * op, 1.0f, text, 0.15f * op);
            DrawRoundRect(target, X, Y, W, H, deep, 12.0f, op, 1.0f, text, 0.1f * op);
            DrawShellIcon(target, path, X + 4, Y + 4 + T, S - 8, 0.8f * op);
        } else {
            DrawRoundRect(target, X, Y, W, H, deep, 12.0f, 0.1f * op, 1.0f, text, 0.1f * op);
            DrawShellIcon(target, path, X + 4, Y + 4 + T, S - 8, 0.5f * op);
        }
        if (list)
            DrawLabel(*this, target, label, X + S + 15, Y + H / 2 - 8, W - 80 - S - 15, H / 2 + 8, 14, text, op, false);
        return;
    }

    // Background, at the cell's resting place (without the elastic offset).
    const float bx = static_cast<float>(x) - 5 - mx;
    const float by = static_cast<float>(y) - (list ? 2 : 5) - my;
    const float bw = W + 10 + 2 * mx;
    if (selected) {
        const float bh = H + (list ? 4 : 20) + 2 * my;
        DrawRoundRect(target, bx, by, bw, bh, deep, 8.0f, 0.2f * op, 1.5f, kSelectionAccent, op);
    } else if ((hovered && !dimmed) || hv * 0.25f > 0.1f) {
        float bh = H + (list ? 5 : 21) + 2 * my;
        // In spacing mode 0, a path of five or more characters with at least three CJK characters
        // gets an 11-DIP taller hover background.
        if (spacingMode == 0 && path.size() >= 5 && CountCjkCharacters(path) >= 3)
            bh += 11;
        DrawRoundRect(target, bx, by, bw, bh, deep, 8.0f, hv * 0.25f * opacity, 1.0f, text, hv / 12 * opacity);
        DrawRoundRect(target, bx, by, bw, bh, deep, 8.0f, 0.0f, 1.0f, text, hv / 10 * opacity, true);
    }

    // When the share is spent, the facts stay stale or unread for this frame, so a folder may draw
    // as a plain shell icon until the repaint.
    RefreshFileFactsWithinShare(paintWindow);
    const bool folderPreview = facts.folder && !defaultFolderIcon;
    // The icon grows by hv and is shifted by half of it, so it grows about its centre.
    const float ox = X - hv / 2 + 3;
    const float oy = Y - hv / 2 + 3 + T;

    if (folderPreview) {
        // 2×2 grid of entry icons: with S = 48 and hv = 0 each quarter is 21 DIPs, entry i at
        // column i % 2 and row i / 2.
        const float q = (S + hv - 6) / 2;
        DrawRoundRect(target, X, Y + T, S, S, deep, 8.0f, 0.2f * op, 1.0f, text, 0.1f * op);
        for (size_t i = 0; i < facts.folderEntries.size(); ++i)
            DrawShellIcon(target, facts.folderEntries[i], ox + static_cast<float>(i % 2) * q + 1,
                          oy + static_cast<float>(i / 2) * q + 1, q - 2, op);
    } else if (isText) {
        // Face and fade are the same for every card of the box: kept as
        // pixels, not drawn shape by shape on every frame.
        const COLORREF card = ContrastShiftColor(ThemeAccent.Ref(), 10);
        DrawKeptShapes(target, X, Y, ButtonFaceShapes(W, H + 4, card, 8.0f));
        // The preview is read once per path (Setup clears previewLoaded), only for a file that
        // exists, and within the disk share.
        if (!previewLoaded && facts.exists) {
            ReadWithinShare(paintWindow, [this] {
                previewLoaded = true;
                previewText = ReadTextPreview(path);
            });
        }
        // Leading spaces, tabs, vertical tabs, form feeds and ideographic spaces are skipped; a
        // preview of only these draws no text.
        const size_t start = previewText.find_first_not_of(L" \t\v\f\u3000");
        if (start != std::wstring::npos) {
            if (labelStyle == 0)
                DrawTextCached(target, previewLayout, X + 8, Y + 8, W - 10, H - 22,
                               std::wstring_view(previewText).substr(start), 11, 600, text, 0.6f * op, false, moving);
            else
                DrawLabelSemibold(*this, target, previewText.substr(start), X + 8, Y + 8, W - 10, H - 22, 11, text,
                                  0.6f * op, false);
        }
        // Five overlapping strips with falling alpha near the bottom fade the preview text into
        // the card above the name.
        static const float kFadeOffsets[] = {8, 6, 5, 4, 3};
        static const float kFadeAlphas[] = {0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
        std::vector<KeptShape> fade;
        for (int k = 0; k < 5; ++k)
            fade.push_back({2, H - 26 + kFadeOffsets[k], W - 4, 20, 0, card, kFadeAlphas[k]});
        DrawKeptShapes(target, X, Y, fade);
        // An empty label or either marker text shows the file name instead.
        const bool noLabel = label.empty() || label == L"bvn!BLANK" || label == L"bvn!NULL";
        const std::wstring& name = noLabel ? FileNameOf(path) : label;
        if (labelStyle == 0)
            DrawTextCached(target, nameLayout, X + 6, Y + H - 16, W - 14, 16, name, 10, 400, text, op, false, moving);
        else
            DrawLabel(*this, target, name, X + 6, Y + H - 16, W - 14, 16, 10, text, op, false);
        // Returns early: a text card carries its name inside and gets no label below it.
        return;
    } else {
        const float stretch = std::sqrt(elasticX * elasticX + elasticY * elasticY);
        // The elastic pull shrinks the icon: S = 48, hv = 0 and a 4-DIP pull give 38, never below
        // 0.
        const float s = std::max(0.0f, S + hv - 6 - stretch);
        if (isImage) {
            // A thumbnail made for another render target cannot be drawn on this one, so it is
            // dropped and decoded again.
            if (thumbnailTarget && thumbnailTarget != target) {
                thumbnail.Reset();
                thumbnailTried = false;
            }
            if (!thumbnailTried && facts.exists)
                LoadThumbnail(target, paintWindow);
            TakeDecodedThumbnail(target);
        }
        if (isImage && thumbnail) {
            const D2D1_SIZE_F size = thumbnail->GetSize();
            // Scaled by FitScale into the s square and centred in it.
            const float m = FitScale(s, size.width, size.height);
            const float dw = size.width * m, dh = size.height * m;
            const float left = ox + (s - dw) / 2, top = oy + (s - dh) / 2;
            target->DrawBitmap(thumbnail.Get(), D2D1::RectF(left, top, left + dw, top + dh), std::min(op, 1.0f),
                               D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
        } else {
            DrawShellIcon(target, path, ox, oy, s, op);
        }
    }

    if (list) {
        // A row always needs a name; "bvn!BLANK" shows the file name.
        const std::wstring& name = label == L"bvn!BLANK" ? FileNameOf(path) : label;
        DrawLabel(*this, target, name, X + S + 15, Y + H / 2 - 8, W - 80 - S - 15, H / 2 + 8, 14, text, op, false);
        // Facts still to be read show no size rather than a wrong one.
        if (facts.loaded)
            DrawLabelSemibold(*this, target, facts.sizeText, X + W - 60, Y + H / 2 - 8, 60, H / 2 + 8, 14, text,
                              0.7f * op, false);
    } else if (!label.empty() && label != L"bvn!BLANK") {
        // The grid label is centred under the cell, 8 DIPs plus both spacing margins wider than
        // the icon.
        const float lw = static_cast<float>(w) + 8 + 2 * mx;
        if (labelStyle == 0)
            DrawTextCached(target, nameLayout, X - 4 - mx, Y + static_cast<float>(h), lw, 14, label, 10, 400, text,
                           0.8f * op, true, moving);
        else
            DrawLabel(*this, target, label, X - 4 - mx, Y + static_cast<float>(h), lw, 14, 10, text, 0.8f * op, true);
    }
}

// Draws a cell at an arbitrary point with the given alpha. It reads no facts or preview itself:
// thumbnails are used only if made for this target, and preview text only if already loaded.
void KelmIcon::PaintCell(KelmIcon& icon, ID2D1RenderTarget* target, float px, float py, float alpha)
{
    if (!target)
        return;
    try {
        const BoxRuntime* box = RuntimeForWindow(icon.window);
        const COLORREF text = ThemeTextColor.Ref();
        const float w = static_cast<float>(icon.w), h = static_cast<float>(icon.h);
        // A list row is drawn as its 18-DIP icon alone.
        if (box && box->IsListView) {
            DrawShellIcon(target, icon.path, px + 3, py + 6, 18, alpha);
            return;
        }
        if (WildcardMatchNoCase(L"*.txt", icon.path)) {
            const float W = 2 * w + 12, H = h;
            const COLORREF card = ContrastShiftColor(ThemeAccent.Ref(), 10);
            DrawButtonFace(target, px, py, W, H + 4, card, 8.0f);
            if (icon.previewLoaded)
                DrawTextSemibold(target, px + 8, py + 8, W - 10, H - 22, icon.previewText.c_str(), 11, text,
                                 L"Segoe UI", 0.6f * alpha, false);
            static const float kFadeOffsets[] = {8, 6, 5, 4, 3};
            static const float kFadeAlphas[] = {0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
            for (int k = 0; k < 5; ++k)
                FillSolidRect(target, px + 2, py + H - 26 + kFadeOffsets[k], W - 4, 20, card, kFadeAlphas[k]);
            const bool noLabel = icon.label.empty() || icon.label == L"bvn!BLANK" || icon.label == L"bvn!NULL";
            // An empty label or either marker text shows the file name.
            const std::wstring name = noLabel ? FileNameOf(icon.path) : icon.label;
            DrawTextInRect(target, px + 6, py + H - 16, W - 14, 16, name.c_str(), 10, text, L"Segoe UI", alpha, false);
            return;
        }
        if (IsImagePath(icon.path)) {
            const float s = w - 6;
            if (icon.thumbnail && icon.thumbnailTarget == target) {
                const D2D1_SIZE_F size = icon.thumbnail->GetSize();
                const float m = FitScale(s, size.width, size.height);
                const float dw = size.width * m, dh = size.height * m;
                const float left = px + 3 + (s - dw) / 2, top = py + 3 + (s - dh) / 2;
                target->DrawBitmap(icon.thumbnail.Get(), D2D1::RectF(left, top, left + dw, top + dh),
                                   std::min(alpha, 1.0f), D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
            } else {
                DrawShellIcon(target, icon.path, px + 3, py + 3, s, alpha);
            }
            // An image cell gets its label below it unless the label is empty or the blank marker.
            if (!icon.label.empty() && icon.label != L"bvn!BLANK")
                DrawLabel(icon, target, icon.label, px - 4, py + h, w + 8, 14, 10, text, 0.8f * alpha, true);
            return;
        }
        // Any other file is drawn as its shell icon, inset by 3 DIPs on each side.
        DrawShellIcon(target, icon.path, px + 3, py + 3, w - 6, alpha);
    } catch (...) {
        LogIconError(L"Drag image of '" + icon.path + L"' failed.");
    }
}

} // namespace TessikDesktopContainer

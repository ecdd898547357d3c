// Section index: colours and small drawing pieces; scrolling and search;
// background; icons, headers and hints; rubber band; title face and
// controls; tooltips and the drop indicator; BuildBoxContent.
#include "box/BoxContent.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "app/DesktopCapture.h"
#include "app/KelmStorage.h"
#include "box/BoxDrop.h"
#include "box/BoxBackgroundMenu.h"
#include "box/BoxHoverFold.h"
#include "box/BoxIconDrag.h"
#include "box/BoxSearchMatches.h"
#include "box/BoxMoreMenu.h"
#include "box/BoxTitleMenu.h"
#include "box/BoxPaintRules.h"
#include "box/fileops/FileJobProgress.h"
#include "ui/controls/KelmBarrier.h"
#include "ui/controls/KelmReceiver.h"
#include "box/KelmGroupTag.h"
#include "box/KelmScrollBar.h"
#include "box/icons/KelmIcon.h"
#include "box/icons/KelmIconManager.h"
#include "box/icons/WildcardMatch.h"
#include "ui/controls/KelmButton.h"
#include "ui/controls/KelmCaptionBar.h"
#include "ui/controls/KelmEdit.h"
#include "ui/controls/KelmFAIcon.h"
#include "ui/controls/KelmOptionCtl.h"
#include "ui/core/D2DResources.h"
#include "ui/core/DpiScale.h"
#include "ui/core/DragDropState.h"
#include "ui/core/DrawingHelpers.h"
#include "ui/core/GlyphNames.h"
#include "ui/core/KelmWindow.h"
#include "ui/core/ThemeColors.h"

namespace TessikDesktopContainer
{

namespace
{

using namespace BoxPaintRules;

// Builds one paint of a box window. The wheel is spent first, on icon size or on scrolling and the
// pull-down search row, and the scroll is clamped to the content height. Then the background,
// section headers, hints, search row, rubber band, title face, tooltips, progress card, drop
// indicator and drag preview are drawn on a Direct2D target, and the icons, receiver, title
// controls, search edit, barrier and scroll bar are added to the box's panel. A PaintContext made
// per paint carries the runtime, icon manager, target, panel, DIP view size and palette through
// each helper. While a search filters, a second context swaps in the shared search manager for
// icons, headers and icon tooltips.
constexpr COLORREF kHighlight = 0xFB7952;
constexpr COLORREF kSearchHeaderColour = 0x141414;
// Height in DIPs of the title band: at the top, or at the bottom when the box expands upward.
// TitleGeometryOf, DrawTitleFace and AddScrollBar all measure from it.
constexpr float kTitleBand = 40.0f;

// The colours of one paint, read from the theme each time so a new theme
// shows at once.
struct Palette {
    // The face fill of the box; BoxFaceColour hands the same value to other code.
    COLORREF background;
    COLORREF text;
    COLORREF variant;
    COLORREF border;
};

// When the base colour's red and green channels are equal, the accent replaces it as the
// background. For example, base (40, 40, 90) gives an accent background, while (40, 50, 90) keeps
// the base. Text, variant and border come from the theme's text, accent and 30% shade colours.
Palette CurrentPalette()
{
    const bool grey = ThemeBaseColor.r == ThemeBaseColor.g;
    return {grey ? ThemeAccent.Ref() : ThemeBaseColor.Ref(), ThemeTextColor.Ref(), ThemeAccent.Ref(),
            ThemeShade30.Ref()};
}

// Everything one paint works with.
struct PaintContext {
    // Held as a shared pointer for this paint; callbacks stored on controls capture a weak_ptr
    // made from it instead.
    BoxWindowPtr box;
    BoxRuntime& r;
    // The manager whose records are painted: the box's own, or the shared search manager in the
    // second context that BuildBoxContent makes while a search filters.
    KelmIconManager& manager;
    HWND window;
    ID2D1HwndRenderTarget* target;
    Brevin::D2DBrevinPanel* panel;
    // Client size divided by DpiScale, so every coordinate below is in DIPs.
    float viewW;
    float viewH;
    Palette colours;
};

// Screen cursor turned into client coordinates, then divided by DpiScale and truncated. For
// example, client x 301 at scale 1.5 gives 200. Callers compare it with DIP rects.
POINT CursorInDips(HWND window)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    return {static_cast<LONG>(cursor.x / DpiScale), static_cast<LONG>(cursor.y / DpiScale)};
}

// A negative result means the high bit is set. GetKeyState reports the key as of the message being
// handled, not the live hardware state.
bool CtrlHeld()
{
    return GetKeyState(VK_CONTROL) < 0;
}

// A rounded box with a soft shadow: the look of the file and tag tooltips.
void DrawTipBox(ID2D1RenderTarget* rt, float x, float y, float w, float h, const Palette& colours, float p)
{
    // Six rings, growing 1 to 6 DIPs and shifted 2 DIPs down, each at 2% of the tip opacity p,
    // stack into a soft shadow. The bordered face is then drawn over them at opacity p.
    for (int i = 0; i < 6; ++i) {
        const float grow = static_cast<float>(i + 1);
        DrawRoundRect(rt, x - grow, y - grow + 2, w + 2 * grow, h + 2 * grow, colours.text, 6 + grow, p * 0.02f);
    }
    DrawRoundRect(rt, x, y, w, h, colours.background, 6, p, 1.0f, colours.border, p);
}

// Splits at each '\n' and keeps empty pieces. "a\n\nb" gives three lines, "" gives one empty line,
// and a trailing newline gives a trailing empty line.
std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(L'\n', start);
        // With end at npos, substr takes the rest of the string.
        lines.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            return lines;
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------
// Scrolling and search
// ---------------------------------------------------------------------------

void ApplyCtrlWheel(PaintContext& c, int& amount)
{
    // With Ctrl held, the wheel resizes icons instead of scrolling. The new level is stored under
    // the box's ComID, saved in the background, and pushed to the box's manager and to its search
    // manager if one exists.
    if (!CtrlHeld() || amount == 0)
        return;
    const int level = IconLevelAfterWheel(c.r.IconSizeLevel, amount);
    // Zeroed even when the level does not change, at the smallest or largest size, so a Ctrl wheel
    // never scrolls the box.
    amount = 0;
    if (level == c.r.IconSizeLevel)
        return;
    c.r.IconSizeLevel = level;
    s_desktopContainerStore[L"Components"][L"ComID_" + c.r.id][L"IconSizeLevel"] = level;
    s_desktopContainerStore.SaveInBackground();
    const int edge = GetIconSizeForLevel(level);
    c.manager.SetIconSize(edge);
    if (auto search = s_boxSearchManagers.find(c.box); search != s_boxSearchManagers.end())
        search->second.SetIconSize(edge);
    InvalidateWindow(c.window);
}

// A pull above the top that stays short of the search threshold springs back after 0.25 s. The
// pending flag keeps each wheel step from starting another delay. The callback acts only at
// progress 1.0; it does nothing once the box has no runtime, and it leaves the offset alone if
// search opened meanwhile.
void StartSpringBack(PaintContext& c)
{
    c.r.springBackPending = true;
    std::weak_ptr<KelmWindow> weak = c.box;
    c.box->AddPauseDelay(0.25, [weak](double progress) {
        if (progress < 1.0)
            return;
        BoxWindowPtr box = weak.lock();
        BoxRuntime* r = FindBoxRuntime(box);
        if (!r)
            return;
        if (!r->searchActive && r->scrollOffset < 0)
            r->scrollOffset = 0;
        r->springBackPending = false;
        InvalidateWindow(box->GetHwnd());
    });
    c.box->StartAnimationTimer();
}

// ApplyWheel moves both offsets in a copy, and the results are written back. Not searching, a
// negative offset past kSearchOpenPull opens the search row and parks the offset at
// kSearchRowOffset, cancelling any spring-back; a smaller pull starts one. While searching, a push
// past kSearchClosePush closes the row.
void ScrollAndSearch(PaintContext& c, int d)
{
    ScrollState s{c.r.scrollOffset, c.r.searchScrollOffset};
    ApplyWheel(s, d, c.r.searchActive, c.r.searchText.empty());
    c.r.scrollOffset = s.scrollOffset;
    c.r.searchScrollOffset = s.searchScrollOffset;

    if (!c.r.searchActive && c.r.scrollOffset < 0) {
        if (c.r.scrollOffset < kSearchOpenPull) {
            c.r.searchActive = true;
            c.r.scrollOffset = kSearchRowOffset;
            c.r.springBackPending = false;
        } else if (d != 0 && !c.r.springBackPending) {
            StartSpringBack(c);
        }
    }
    // Closing also clears appliedSearchText, so whatever pattern follows is compared against an
    // empty one in PrepareSearchView.
    if (c.r.searchActive && c.r.scrollOffset > kSearchClosePush) {
        c.r.searchActive = false;
        c.r.searchText.clear();
        c.r.appliedSearchText.clear();
        c.r.scrollOffset = 0;
        c.r.searchScrollOffset = 0;
        if (c.r.searchEdit) {
            // Off screen the edit must neither keep the keyboard nor blink;
            // and the row opens again empty, not with the old word.
            c.r.searchEdit->StopCaretAnimation();
            c.r.searchEdit->SetText(L"");
        }
    }
}

// ---------------------------------------------------------------------------
// Background
// ---------------------------------------------------------------------------

void PaintBackground(PaintContext& c)
{
    // Without composition the target is cleared to the opaque face colour. Composing with style 3,
    // it is cleared fully transparent. Style 1 copies the captured desktop under the window first.
    // The face colour then goes over everything at the alpha that BackgroundAlpha chose.
    const int style = c.r.CompatibleLayer;
    const bool composing = c.box->CompositionActive();
    const Palette& p = c.colours;
    // Whatever the style, a window that does not compose starts opaque:
    // without the window manager's backdrop nothing would show through.
    if (!composing)
        c.target->Clear(D2D1::ColorF(GetRValue(p.background) / 255.0f, GetGValue(p.background) / 255.0f,
                                     GetBValue(p.background) / 255.0f, 1.0f));
    else if (style == 3)
        c.target->Clear(D2D1::ColorF(0, 0, 0, 0));
    float alpha = BackgroundAlpha(style, c.r.bgAlpha, composing);
    bool drawnUnder = false;
    if (style == 1) {
        if (s_desktopCaptureDC) {
            drawnUnder = true;
            // Copies a client-sized block from the capture, taken at the window's screen origin,
            // so the box shows the desktop pixels that lie behind it.
            WithGdiDC(c.target, c.window, [](HWND window, HDC dc) {
                RECT rc{};
                GetClientRect(window, &rc);
                POINT origin{0, 0};
                ClientToScreen(window, &origin);
                BitBlt(dc, 0, 0, rc.right, rc.bottom, s_desktopCaptureDC, origin.x, origin.y, SRCCOPY);
            });
        } else {
            // With no captured desktop to show through, the face goes on opaque.
            alpha = 1.0f;
        }
    }
    // The clear laid this very colour down opaquely: a second coat over
    // every pixel changes none of them, and costs a pass over the window.
    if (!composing && !drawnUnder && alpha >= 1.0f)
        return;
    FillSolidRect(c.target, 0, 0, c.viewW, c.viewH, p.background, alpha);
}

// ---------------------------------------------------------------------------
// Icons, headers and hints
// ---------------------------------------------------------------------------

void DrawHeaders(PaintContext& c, bool searchView)
{
    // Each record with section text gets a header 30 DIPs above its y. In a grid the header is
    // shifted by the centring offset of the columns. For example, viewW 440 gives W 400; with edge
    // 48 each column is 60 DIPs, so n is 6, the columns use 348, and the offset is 26. In a list
    // the offset is 0.
    const int edge = c.manager.GetIconSize();
    const float W = c.viewW - 40;
    float offset = 0;
    if (!c.r.IsListView) {
        // max keeps one column even when W is narrower than a cell.
        const int n = std::max(1, static_cast<int>(W) / (edge + 12));
        offset = (W - (n * (edge + 12) - 12)) / 2;
    }
    const std::vector<IconRecord>& records = std::as_const(c.manager).Records();
    for (size_t i : c.manager.PaintedRecords(c.viewH)) {
        const IconRecord& record = records[i];
        // Headers are skipped beyond 150 DIPs below the view, or 185 above it, which allows for
        // the header's own 30-DIP rise.
        if (record.sectionText.empty() || record.y < -150 - 35 || record.y > c.viewH + 150)
            continue;
        if (searchView) {
            // A folder box's title holds glyph ranges: the icon font draws them.
            const BoxRuntime* owner = FindBoxRuntime(record.owner);
            if (owner && owner->UseTargetFolder)
                DrawIconTextOblique(c.target, 20 + offset, record.y - 30, c.viewW - 40, 25, record.sectionText.c_str(),
                                    14, kSearchHeaderColour, L"Segoe UI", 0.8f, false);
            else
                DrawTextSemibold(c.target, 20 + offset, record.y - 30, c.viewW - 40, 25, record.sectionText.c_str(), 14,
                                 kSearchHeaderColour, L"Segoe UI", 0.8f, false);
            continue;
        }
        DrawTextSemibold(c.target, 20 + offset, record.y - 30, c.viewW - 40, 25, record.sectionText.c_str(), 14,
                         c.colours.text, L"Segoe UI", 0.8f, false);
    }
}

// The icon controls near the visible area go to the panel; the rest wait.
// Of a pile at one place only the top record is added: a pile of a
// thousand text cards or icons of their own kept the box painting for
// seconds.
void AddIcons(PaintContext& c)
{
    // UnderPiles yields one flag per nearby entry, in the same order, so under[n] belongs to
    // nearby[n].
    const std::vector<IconRecord>& records = std::as_const(c.manager).Records();
    const std::vector<size_t>& nearby = c.manager.PaintedRecords(c.viewH);
    const std::vector<char> under = KelmIconManager::UnderPiles(records, nearby, c.viewH, c.r.IsListView);
    for (size_t n = 0; n < nearby.size(); ++n) {
        const IconRecord& record = records[nearby[n]];
        if (!record.control || !KelmIconManager::NearView(record, c.viewH) || under[n])
            continue;
        c.panel->AddControl(record.control);
    }
}

// Raised when a band starts and lowered when it ends, on every record's control.
void SetIconsOverflow(PaintContext& c, bool raised)
{
    // Every control, near the view or not: one scrolled in while the band
    // runs must not light up under it.
    for (const IconRecord& record : std::as_const(c.manager).Records()) {
        if (record.control)
            record.control->SetOverflowFlag(raised);
    }
}

// One hint line: text, an optional key cap and more text, centred.
void DrawHintLine(PaintContext& c, float y, const std::wstring& before, const wchar_t* key, const std::wstring& after)
{
    // The three parts are measured and then centred as one run. The key cap gets 14 DIPs of
    // padding and is drawn 2 DIPs in from each side. For example, viewW 300 with widths 30, 44 and
    // 70 starts at x 78.
    const float size = 12;
    const float w1 = static_cast<float>(MeasureTextWidth(c.window, before, size));
    const float wk = key ? static_cast<float>(MeasureTextWidth(c.window, key, size) + 14) : 0;
    const float w2 = static_cast<float>(MeasureTextWidth(c.window, after, size));
    float x = (c.viewW - (w1 + wk + w2)) / 2;
    DrawTextInRect(c.target, x, y + 4, w1 + 4, 20, before.c_str(), size, c.colours.text, L"Segoe UI", 0.5f, false);
    x += w1;
    if (key) {
        DrawKeyCap(c.target, x + 2, y + 4, wk - 4, 20, c.colours.variant, 4, key);
        x += wk;
    }
    if (!after.empty())
        DrawTextInRect(c.target, x, y + 4, w2 + 4, 20, after.c_str(), size, c.colours.text, L"Segoe UI", 0.5f, false);
}

void DrawEmptyHints(PaintContext& c)
{
    const float top = (c.viewH - 104) / 2;
    DrawHintLine(c, top, L"拖动来放置文件或移出文件", nullptr, L"");
    DrawHintLine(c, top + 26, L"按住 ", L"CTRL", L" 来复制文件");
    DrawHintLine(c, top + 52, L"按下 ", L"L", L" 来设置编组");
    DrawHintLine(c, top + 78, L"编组后可按住 ", L"CTRL", L" 临时解除编组");
}

// ---------------------------------------------------------------------------
// Rubber band
// ---------------------------------------------------------------------------

// A cell reaches at most this far below its record's edge (a list row of
// the loose spacing, a grid cell with its label).
constexpr float kCellBelowEdge = 50.0f;

// Visits the records whose cells may meet the rows from top to bottom,
// with their cells, until visit returns true. While the search hides
// records, all are visited: those it hides stand above the view, where a
// band drawn upwards out of the box still reaches them.
template <typename Visit> bool ForCellsAcross(PaintContext& c, float top, float bottom, Visit&& visit)
{
    // Each cell comes from the record's position, the icon size, list or grid, the spacing mode,
    // the view width, whether the path matches *.txt without regard to case, and the display-name
    // length. It returns true as soon as visit does.
    const std::vector<IconRecord>& records = std::as_const(c.manager).Records();
    auto cellOf = [&c](const IconRecord& record) {
        return IconCell(record.x, record.y, c.manager.GetIconSize(), c.r.IsListView, c.r.IconSpacingMode, c.viewW,
                        WildcardMatchNoCase(L"*.txt", record.path), IconDisplayName(record.alias, record.path).size());
    };
    if (c.r.SearchFilters()) {
        for (const IconRecord& record : records)
            if (visit(record, cellOf(record)))
                return true;
        return false;
    }
    // The range starts kCellBelowEdge higher, because a record whose edge lies above the rows can
    // still reach into them. For example, top 200 asks for records from 150.
    for (size_t i : c.manager.RecordsBetween(top - kCellBelowEdge, bottom))
        if (visit(records[i], cellOf(records[i])))
            return true;
    return false;
}

// The point is tested as a zero-sized band. A press on any icon cell therefore starts no band.
bool OnIconCell(PaintContext& c, float x, float y)
{
    return ForCellsAcross(c, y, y, [x, y](const IconRecord&, const Cell& cell) { return Meets(cell, x, y, x, y); });
}

// A band starts only in the foreground window, with no drop pending and no drag over or out, with
// the button down, inside the content area and off any icon. Each paint with the button held
// rebuilds the selection from the rectangle between start and pointer and draws it. Release ends
// the band.
void RubberBand(PaintContext& c)
{
    const bool down = GetAsyncKeyState(VK_LBUTTON) < 0;
    // With the button up and no band drawn there is nothing to start or end.
    // The window system is not asked where the pointer is and which window
    // is in front then: while a job moves files each question may wait on
    // it for milliseconds, and every paint would ask.
    if (!c.r.bandActive && !down)
        return;
    const bool allowed =
        GetForegroundWindow() == c.window && !c.r.dropPending && !s_dragOverAccepted && !s_dragOutActive;
    const POINT cursor = CursorInDips(c.window);
    // The last argument is true while the title shows, that is unlocked or searching.
    const Cell content = BandStartArea(c.viewW, c.viewH, c.r.IsUpwardExpand, !c.r.IsLocked || c.r.searchActive);
    const bool inContent = Contains(content, static_cast<float>(cursor.x), static_cast<float>(cursor.y));
    if (!c.r.bandActive) {
        if (!allowed || !down || !inContent ||
            OnIconCell(c, static_cast<float>(cursor.x), static_cast<float>(cursor.y)))
            return;
        c.r.bandActive = true;
        SetIconsOverflow(c, true);
        c.r.bandStart = {cursor.x, cursor.y};
        c.r.bandCurrent = c.r.bandStart;
        if (!CtrlHeld()) {
            c.r.selection.clear();
            c.r.multiSelect = false;
        }
    }
    if (!down) {
        c.r.bandActive = false;
        SetIconsOverflow(c, false);
        // Releasing outside the content area keeps the selection but does not turn on
        // multi-select.
        if (!c.r.selection.empty() && inContent)
            c.r.multiSelect = true;
        InvalidateWindow(c.window);
        return;
    }
    c.r.bandCurrent = {cursor.x, cursor.y};
    const float left = static_cast<float>(std::min(c.r.bandStart.x, c.r.bandCurrent.x));
    const float top = static_cast<float>(std::min(c.r.bandStart.y, c.r.bandCurrent.y));
    const float right = static_cast<float>(std::max(c.r.bandStart.x, c.r.bandCurrent.x));
    const float bottom = static_cast<float>(std::max(c.r.bandStart.y, c.r.bandCurrent.y));
    // Without Ctrl the selection is exactly the band's cells, so shrinking the band drops records.
    // With Ctrl, cells are added to the earlier selection and never removed during the drag.
    if (!CtrlHeld())
        c.r.selection.clear();
    ForCellsAcross(c, top, bottom, [&](const IconRecord& record, const Cell& cell) {
        if (Meets(cell, left, top, right, bottom))
            c.r.selection.insert(static_cast<int32_t>(record.id));
        // Returning false makes ForCellsAcross visit every candidate.
        return false;
    });
    DrawRoundRect(c.target, left, top, right - left, bottom - top, kHighlight, 0, 0.2f, 1.0f, kHighlight, 0.8f);
}

// ---------------------------------------------------------------------------
// Title face and controls
// ---------------------------------------------------------------------------

// The band's top and the title inset of this paint.
struct TitleGeometry {
    // 0 for a top band, or viewH - 40 when the box expands upward.
    float bandTop;
    float inset;
    float panelTop; // top of the title panel (types 1 and 2), else the band top
};

// For example, expanding upward with viewH 300 and inset 8 gives bandTop 260 and panelTop 252.
// Title type 0, or a view under 45 DIPs, puts the panel on the band itself.
TitleGeometry TitleGeometryOf(const PaintContext& c)
{
    TitleGeometry g{};
    g.bandTop = c.r.IsUpwardExpand ? c.viewH - kTitleBand : 0.0f;
    g.inset = static_cast<float>(TitleInset(c.r.TitleType, c.viewH));
    g.panelTop = c.r.IsUpwardExpand ? c.viewH - kTitleBand - g.inset : g.inset;
    if (c.r.TitleType == 0 || c.viewH < 45)
        g.panelTop = g.bandTop;
    return g;
}

// ChooseTitleFace picks the shape, blur, fill, line and pill. FlatBand fills the top 45 DIPs
// whatever the direction. Band blurs as chosen, fills, and lays a 1-DIP line on its inner edge.
// Any other shape draws a shadowed rounded panel, inset on both sides, with radius 20 as a pill
// and 6.5 otherwise.
void DrawTitleFace(PaintContext& c, const TitleGeometry& g)
{
    const TitleFace face =
        ChooseTitleFace(c.r.TitleType, c.r.CompatibleLayer, c.r.titleAlpha, c.r.IsLocked, c.r.searchActive, c.viewH);
    if (face.shape == TitleShape::None)
        return;
    if (face.shape == TitleShape::FlatBand) {
        FillSolidRect(c.target, 0, 0, c.viewW, 45, c.colours.background, face.fill);
        return;
    }
    if (face.blur == TitleBlur::Downsample)
        DownsampleBlurHeavy(c.target, 0, g.bandTop, c.viewW, kTitleBand, 14);
    else if (face.blur == TitleBlur::Gaussian)
        GaussianBlurRegion(c.target, 0, g.bandTop, c.viewW, kTitleBand, 5);
    if (face.shape == TitleShape::Band) {
        FillSolidRect(c.target, 0, g.bandTop, c.viewW, kTitleBand, c.colours.background, face.fill);
        const float lineY = c.r.IsUpwardExpand ? g.bandTop : g.bandTop + kTitleBand - 1;
        FillSolidRect(c.target, 0, lineY, c.viewW, 1, c.colours.border, face.line);
        return;
    }
    const float x = g.inset, w = c.viewW - 2 * g.inset;
    const float radius = face.pill ? 20.0f : 6.5f;
    // The shadow's opacity follows the face fill, scaled down 45 times.
    DrawSoftShadow(c.target, x, g.panelTop, w, kTitleBand, radius, 0, 2, 10, 5, 0, face.fill / 45, c.colours.text);
    DrawRoundRect(c.target, x, g.panelTop, w, kTitleBand,
                  face.pill ? ContrastShiftColor(c.colours.variant, 40) : c.colours.background, radius, face.fill);
}

// The controls are placed and added again on each paint. The caption bar spans the band while
// unlocked. The colour-holding button and option control are parked at -200 while unlocked or
// searching. The group tag is always added if present, and the fold and more buttons only while
// unlocked.
void AddTitleControls(PaintContext& c, const TitleGeometry& g)
{
    const bool unlocked = !c.r.IsLocked;
    if (unlocked && c.r.captionBar) {
        // The bar draws no background: its colour is the box's tag colour,
        // which the quick panel and the colour groups read.
        const COLORREF tag = c.r.captionBar->colour;
        // Passing the bar's own colour back keeps it unchanged while its geometry follows the
        // view.
        c.r.captionBar->Set(0, static_cast<int>(g.bandTop), static_cast<int>(c.viewW), 40, L" ", tag, 18,
                            c.colours.text, -1, 0, nullptr);
        c.panel->AddControl(c.r.captionBar);
    }
    if ((unlocked || c.r.searchActive) && c.r.titleButton) {
        // Kept off-screen: it only holds the box's colour.
        const COLORREF fill = c.r.titleButton->fill;
        c.r.titleButton->Set(
            -200, -200, 10, 10, L"", [] {}, fill, 15, c.colours.text);
        c.panel->AddControl(c.r.titleButton);
    }
    if ((unlocked || c.r.searchActive) && c.r.optionControl) {
        c.r.optionControl->Set(
            -200, -200, 10, 10, L"", [] {}, c.colours.background, 15, 1, c.colours.text);
        c.panel->AddControl(c.r.optionControl);
    }
    if (c.r.groupTag) {
        // The tag's width is the title's width estimate plus 30 DIPs.
        const int width = TitleWidthEstimate(c.r.title) + 30;
        const std::wstring text = GroupTagText(c.r.title, c.r.UseTargetFolder);
        const bool pill = c.r.TitleType == 2 && c.viewH > 45;
        // The title type and inset are captured by value, so the menu opens with the layout of the
        // paint that placed the tag.
        auto click = [weak = std::weak_ptr<KelmWindow>(c.box), owner = c.window, type = c.r.TitleType,
                      inset = g.inset] { ShowBoxTitleMenu(weak.lock(), owner, type, inset); };
        // Pill: at x 10 on the panel top, 40 tall, with radius 20. Otherwise it is 8 DIPs inside
        // the inset and 6 below the panel top, 28 tall, with radius 6.
        if (pill) {
            c.r.groupTag->Set(10, static_cast<int>(g.panelTop), width, 40, text, click, c.r.titleButton, 14, 0,
                              c.colours.text, ContrastShiftColor(ThemeBaseColor.Ref(), -10), 20, false);
        } else {
            c.r.groupTag->Set(static_cast<int>(g.inset + 8), static_cast<int>(g.panelTop + 6), width, 28, text, click,
                              c.r.titleButton, 14, 0, c.colours.text, c.colours.variant, 6, c.r.TitleType != 0);
        }
        c.r.groupTag->alternateTextStyle = c.r.UseTargetFolder;
        c.panel->AddControl(c.r.groupTag);
    }
    // Locked boxes get no fold or more button.
    if (!unlocked)
        return;
    const int glyphY = static_cast<int>(g.panelTop + 13);
    const int i = static_cast<int>(g.inset);
    if (c.r.foldButton) {
        // The fold button sits 32 DIPs from the right edge less the inset, and the more button 65,
        // both 13 below the panel top.
        c.r.foldButton->Set(static_cast<int>(c.viewW) - 32 - i, glyphY,
                            FoldGlyphName(c.r.IsHoverMinimized, c.r.isMinimized, c.r.IsUpwardExpand), 14,
                            c.colours.text,
                            [weak = std::weak_ptr<KelmWindow>(c.box)] { ToggleBoxFolded(weak.lock()); });
        c.panel->AddControl(c.r.foldButton);
    }
    if (c.r.moreButton) {
        c.r.moreButton->Set(static_cast<int>(c.viewW) - 65 - i, glyphY, L"test-more", 14, c.colours.text,
                            [weak = std::weak_ptr<KelmWindow>(c.box)] { ShowBoxMoreMenu(weak.lock()); });
        c.panel->AddControl(c.r.moreButton);
    }
}

// ---------------------------------------------------------------------------
// Tooltips, search row face and the drop indicator
// ---------------------------------------------------------------------------

void DrawTagTooltip(PaintContext& c)
{
    // Shown only in views taller than 200 DIPs, with opacity above 0 and some text. The width is
    // the widest line plus 24, capped at 320. The height is 18 per line plus 14; for example,
    // three lines give 68. The tip sits 5 DIPs below the tag, or above it when the box expands
    // upward.
    const auto& tag = c.r.groupTag;
    if (!tag || c.viewH <= 200 || tag->tooltipOpacity <= 0 || tag->tooltipText.empty())
        return;
    const float p = static_cast<float>(tag->tooltipOpacity);
    const std::vector<std::wstring> lines = SplitLines(tag->tooltipText);
    float width = 0;
    for (const std::wstring& line : lines)
        width = std::max(width, static_cast<float>(MeasureTextWidth(c.window, line, 12)));
    width = std::min(320.0f, width + 24);
    const float height = 18.0f * lines.size() + 14;
    // The std::max keeps the upper bound at 5 or more, so std::clamp's requirement lo <= hi holds
    // even when the tip is wider than the view.
    float x = std::clamp(static_cast<float>(tag->x), 5.0f, std::max(5.0f, c.viewW - width - 5));
    float y = static_cast<float>(tag->y + tag->h + 5);
    if (c.r.IsUpwardExpand)
        y = static_cast<float>(tag->y) - height - 5;
    DrawTipBox(c.target, x, y, width, height, c.colours, p);
    for (size_t n = 0; n < lines.size(); ++n)
        DrawTextInRect(c.target, x + 12, y + 7 + 18.0f * n, width - 24, 18, lines[n].c_str(), 12, c.colours.text,
                       L"Segoe UI", p, false);
}

// The strip is 80 DIPs at the bottom when expanding upward, else 105 at the top. Layers 0 and 1
// blur it. Title types 1 and 2 draw a bordered panel 8 DIPs inside the strip; other types use a
// half-opaque fill and a 1-DIP line on the edge that faces the content.
void DrawSearchRowFace(PaintContext& c)
{
    const float height = c.r.IsUpwardExpand ? 80.0f : 105.0f;
    const float top = c.r.IsUpwardExpand ? c.viewH - height : 0.0f;
    if (c.r.CompatibleLayer == 0 || c.r.CompatibleLayer == 1)
        DownsampleBlurHeavy(c.target, 0, top, c.viewW, height, 14);
    if (c.r.TitleType == 1 || c.r.TitleType == 2) {
        const float inset = 8;
        DrawSoftShadow(c.target, inset, top + inset, c.viewW - 2 * inset, height - 2 * inset, 6.5f, 0, 2, 10, 5, 0,
                       0.02f, c.colours.text);
        DrawRoundRect(c.target, inset, top + inset, c.viewW - 2 * inset, height - 2 * inset, c.colours.background, 6.5f,
                      1.0f, 1.0f, c.colours.border, 1.0f);
        return;
    }
    FillSolidRect(c.target, 0, top, c.viewW, height, c.colours.background, 0.5f);
    FillSolidRect(c.target, 0, c.r.IsUpwardExpand ? top : top + height - 1, c.viewW, 1, c.colours.border, 1.0f);
}

// editW 0 marks the first placement. Set then installs the placeholder and a change callback that
// repaints the box, and the runtime's text is loaded into the edit. Later paints only lay the edit
// out and copy its text back into searchText, which PrepareSearchView turns into a pattern.
void AddSearchEdit(PaintContext& c)
{
    if (!c.r.searchEdit)
        return;
    float inset = static_cast<float>(TitleInset(c.r.TitleType, c.viewH));
    if (c.r.TitleType == 1 || c.r.TitleType == 2)
        inset += 15;
    // For example, title type 1 with inset 8 gives y 78.
    const int y = c.r.IsUpwardExpand ? 25 : static_cast<int>(inset + 55);
    const int w = static_cast<int>(c.viewW) - 40;
    if (c.r.searchEdit->editW == 0) { // never placed yet
        std::weak_ptr<KelmWindow> weak = c.box;
        c.r.searchEdit->Set(
            20, y, w, 35, L"搜索文件...",
            [weak](std::wstring) {
                if (BoxWindowPtr box = weak.lock())
                    InvalidateWindow(box->GetHwnd());
            },
            c.colours.variant, c.colours.text, 14);
        c.r.searchEdit->SetText(c.r.searchText);
    } else {
        c.r.searchEdit->SetLayout(20, y, w, 35, c.colours.variant, c.colours.text);
        c.r.searchText = c.r.searchEdit->GetText();
    }
    c.panel->AddControl(c.r.searchEdit);
}

// The file tooltip of an icon that the pointer rests on.
std::wstring ModifiedText(int64_t fileTime)
{
    // The value splits into the FILETIME low and high 32 bits, and is turned from UTC into local
    // time. It is formatted with wcsftime in the user's date order and clock style. A non-positive
    // value, a failed conversion or an empty result gives the unknown text. Seconds are never
    // shown.
    if (fileTime <= 0)
        return L"修改于 : 未知";
    FILETIME utc{static_cast<DWORD>(fileTime & 0xFFFFFFFF), static_cast<DWORD>(fileTime >> 32)};
    FILETIME local{};
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st))
        return L"修改于 : 未知";
    wchar_t order[8] = L"", clock[8] = L"";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ILDATE, order, 8);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, clock, 8);
    const std::wstring format = std::wstring(DateFormatFor(order)) + TimeFormatFor(clock);
    std::tm tm{};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    wchar_t text[128] = L"";
    // wcsftime returns 0 when the text, with its terminator, does not fit the 128 characters.
    if (wcsftime(text, 128, format.c_str(), &tm) == 0)
        return L"修改于 : 未知";
    return std::wstring(L"修改于 : ") + text;
}

// An icon the pointer has left loses its hover, and a press on it ends
// there: a release outside must not open it. A pressed icon counts as
// hovered: while animations run the window drops pointer moves, so the
// icon may not have seen the pointer go.
void DropHoverOutside(PaintContext& c)
{
    // The cursor is read at most once per paint, and only if some icon is hovered or pressing.
    std::optional<POINT> cursor; // asked only when an icon is hovered
    const std::vector<IconRecord>& records = std::as_const(c.manager).Records();
    for (size_t i : c.manager.PaintedRecords(c.viewH)) {
        const IconRecord& record = records[i];
        if (!record.control || !(record.control->hovered || record.control->IsCapturing()))
            continue;
        if (!cursor)
            cursor = CursorInDips(c.window);
        const Brevin::kelmRect cell = record.control->GetRect();
        // A half-open test: a cell at x 20 with w 60 holds 20 to 79, and 80 is outside.
        const bool inside =
            cursor->x >= cell.x && cursor->x < cell.x + cell.w && cursor->y >= cell.y && cursor->y < cell.y + cell.h;
        if (!inside)
            record.control->OnMouseDown();
    }
}

// Each painted record whose control has a tooltip value above 0 gets a tip. Its width is the name
// width plus 24, capped at 280, but never less than the widest detail plus 24. Name lines are
// floor(nameWidth / 256) + 1; a 600-DIP name takes 3 lines, and the tip is 104 tall.
void DrawIconTooltips(PaintContext& c)
{
    if (c.r.isMinimized)
        return;
    const std::vector<IconRecord>& records = std::as_const(c.manager).Records();
    for (size_t i : c.manager.PaintedRecords(c.viewH)) {
        const IconRecord& record = records[i];
        if (!record.control || record.control->tooltipValue <= 0)
            continue;
        const float p = static_cast<float>(record.control->tooltipValue);
        const std::wstring name = IconDisplayName(record.alias, record.path);
        const std::wstring size = record.control->SizeText();
        const std::wstring time = ModifiedText(record.lastWriteTime);
        const float nameWidth = static_cast<float>(MeasureTextWidth(c.window, name, 12));
        const float detailWidth =
            static_cast<float>(std::max(MeasureTextWidth(c.window, size, 12), MeasureTextWidth(c.window, time, 12)));
        const float width = std::max(std::min(nameWidth + 24, 280.0f), detailWidth + 24);
        const int nameLines = std::max(1, static_cast<int>(nameWidth / 256) + 1);
        const float height = 18.0f * nameLines + 36 + 14;
        const Brevin::kelmRect cell = record.control->GetRect();
        float x = cell.x + cell.w / 2.0f - width / 2;
        x = std::clamp(x, 5.0f, std::max(5.0f, c.viewW - width - 5));
        float y = static_cast<float>(cell.y + cell.h + 5);
        // A tip that would pass the bottom margin flips above the cell.
        if (y + height > c.viewH - 5)
            y = cell.y - height - 5;
        DrawTipBox(c.target, x, y, width, height, c.colours, p);
        DrawTextInRect(c.target, x + 12, y + 7, width - 24, 18.0f * nameLines, name.c_str(), 12, c.colours.text,
                       L"Segoe UI", p, false);
        const float details = y + 7 + 18.0f * nameLines;
        // The size and time lines are drawn at 60% of the tip's opacity.
        DrawTextInRect(c.target, x + 12, details, width - 24, 18, size.c_str(), 12, c.colours.text, L"Segoe UI",
                       0.6f * p, false);
        DrawTextInRect(c.target, x + 12, details + 18, width - 24, 18, time.c_str(), 12, c.colours.text, L"Segoe UI",
                       0.6f * p, false);
    }
}

// Shown while a drag over the box is accepted and no drop is pending, and only while the pointer
// is within the window rect. The rect is in screen coordinates and includes any frame. The pill is
// 100 by 30, centred at y 5. The highlight applies while the pointer's y is 0 to 39 DIPs.
void DrawDropIndicator(PaintContext& c)
{
    if (!s_dragOverAccepted || c.r.dropPending)
        return;
    POINT screen{};
    GetCursorPos(&screen);
    RECT rc{};
    GetWindowRect(c.window, &rc);
    if (!PtInRect(&rc, screen))
        return;
    const POINT cursor = CursorInDips(c.window);
    const bool hot = cursor.y >= 0 && cursor.y < 40;
    const float w = 100, h = 30, x = (c.viewW - w) / 2, y = 5;
    // Five halo rings, from 10 DIPs wide down to 2, each at 3% opacity.
    for (int i = 5; i >= 1; --i) {
        const float grow = i * 2.0f;
        DrawRoundRect(c.target, x - grow, y - grow, w + 2 * grow, h + 2 * grow, hot ? kHighlight : c.colours.text,
                      h / 2 + grow, 0.03f);
    }
    const COLORREF face = hot ? kHighlight : c.colours.variant;
    DrawRoundRect(c.target, x, y, w, h, face, h / 2, 1.0f, hot ? 2.5f : 1.0f, hot ? kHighlight : c.colours.border,
                  1.0f);
    const std::wstring label = L":" + GetGlyph(L"win-close") + L":  取消";
    DrawIconText(c.target, x, y + 5, w, h - 6, label.c_str(), 14, hot ? RGB(255, 255, 255) : c.colours.text,
                 L"Segoe UI", 1.0f, true);
}

// With a drop pending, the dragged content follows the cursor, centred on it. The box's drag icon
// is drawn at 0.8 opacity when set; otherwise the shell icon of the first dropped file at 0.7.
void DrawDragPreview(PaintContext& c)
{
    if (!c.r.dropPending || !s_dragOverAccepted || s_droppedFiles.empty())
        return;
    const POINT cursor = CursorInDips(c.window);
    const float size = static_cast<float>(c.manager.GetIconSize());
    if (c.r.dragIcon) {
        KelmIcon::PaintCell(*c.r.dragIcon, c.target, cursor.x - size / 2, cursor.y - size / 2, 0.8f);
        return;
    }
    DrawShellIcon(c.target, s_droppedFiles.front(), cursor.x - size / 2, cursor.y - size / 2, size, 0.7f);
}

void AddReceiver(PaintContext& c)
{
    if (!c.r.receiver)
        return;
    // The last argument is true only while locked and not searching.
    const Cell area = ReceiverRect(c.viewW, c.viewH, c.r.IsUpwardExpand, c.r.IsLocked && !c.r.searchActive);
    std::weak_ptr<KelmWindow> weak = c.box;
    c.r.receiver->Set(
        static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(area.w), static_cast<int>(area.h),
        [weak](std::vector<std::wstring> paths) { OnBoxDropFiles(weak.lock(), paths); },
        [weak] {
            BoxWindowPtr self = weak.lock();
            auto view = s_boxIconManagers.find(self);
            if (self && view != s_boxIconManagers.end())
                ShowBoxBackgroundMenu(self, &view->second);
        });
    c.panel->AddControl(c.r.receiver);
}

// The card of a running file job: the current name and the done fraction,
// fading with the record's display level.
struct CardPlace {
    float x, y, w, h;
};

// The width is viewW - 50, capped at 320, and centred. The card sits at y 50, or at viewH - 110
// when expanding upward, and is 60 tall. For example, viewW 300 gives w 250 and x 25. Both the
// drawing and the repaint rect use this, so they agree.
CardPlace ProgressCardPlace(float viewW, float viewH, bool upward)
{
    const float w = std::min(viewW - 50.0f, 320.0f);
    return {(viewW - w) / 2.0f, upward ? viewH - 110.0f : 50.0f, w, 60.0f};
}

// Drawn only in the box that s_copyProgress targets, with a display level above 0; p is that level
// capped at 1. The shadow rings thin outward by (1 - i/6). A heading line and the current name are
// followed by a 3-DIP track at y + 52, filled to the done fraction.
void DrawProgressCard(PaintContext& c)
{
    const double level = s_copyProgress.displayLevel;
    if (level <= 0.0 || s_copyProgress.targetWindow != c.box)
        return;
    const float p = static_cast<float>(std::min(1.0, level));
    const auto [x, y, w, h] = ProgressCardPlace(c.viewW, c.viewH, c.r.IsUpwardExpand);
    // Fully shown, the card's face covers the part a job's progress
    // repaints; fading, it does not, and such a paint is done again whole.
    if (p >= 1.0f)
        RevealPaint(&s_copyProgress);
    for (int i = 0; i < 6; ++i) {
        const float grow = static_cast<float>(i + 1);
        DrawRoundRect(c.target, x - grow, y - grow + 2, w + 2 * grow, h + 2 * grow, c.colours.text, 6 + grow,
                      (1.0f - i / 6.0f) * p * 0.02f);
    }
    DrawRoundRect(c.target, x, y, w, h, c.colours.background, 6, p, 1.0f, c.colours.border, p);
    const std::wstring text = L"正在处理:\n" + s_copyProgress.CurrentName();
    const std::vector<std::wstring> lines = SplitLines(text);
    // A long name wraps; it stays on the card, where a repaint of the
    // card's progress reaches.
    c.target->PushAxisAlignedClip(D2D1::RectF(x + 12, y + 5, x + w - 12, y + 43), D2D1_ANTIALIAS_MODE_ALIASED);
    // At most two lines are drawn, the heading and the name's first line, inside the clip from y +
    // 5 to y + 43.
    for (size_t i = 0; i < lines.size() && i < 2; ++i)
        DrawTextInRect(c.target, x + 12, y + 6 + 18.0f * i, w - 24, 18, lines[i].c_str(), 12, c.colours.text,
                       L"Segoe UI", p, false);
    c.target->PopAxisAlignedClip();
    const float trackX = x + 12, trackW = w - 24, trackY = y + 52;
    FillSolidRect(c.target, trackX, trackY, trackW, 3, c.colours.border, p);
    // The fraction is loaded once and clamped, so the filled part never leaves the track.
    const float fraction = std::clamp(s_copyProgress.fraction.load(), 0.0f, 1.0f);
    if (fraction > 0.0f)
        FillSolidRect(c.target, trackX, trackY, trackW * fraction, 3, kHighlight, p);
}

void AddBarrier(PaintContext& c)
{
    // Only a hover-minimized box shorter than 45 DIPs gets the full-width barrier, 40 DIPs tall.
    if (!c.r.barrier || !c.r.IsHoverMinimized || c.viewH >= 45)
        return;
    c.r.barrier->Set(0, 0, static_cast<int>(c.viewW), 40, [] {});
    c.panel->AddControl(c.r.barrier);
}

void AddScrollBar(PaintContext& c, int contentHeight, int overflow)
{
    if (!c.r.scrollBar || c.r.searchActive || overflow <= 0)
        return;
    // The track starts below the title band unless the box is locked.
    const float trackTop = c.r.IsLocked ? 0.0f : kTitleBand;
    const float trackBottom = c.r.IsUpwardExpand ? c.viewH : c.viewH;
    c.r.scrollBar->Set(c.viewW, static_cast<float>(contentHeight), trackBottom, static_cast<float>(c.r.scrollOffset),
                       static_cast<float>(overflow), trackTop, c.r.IsUpwardExpand);
    c.panel->AddControl(c.r.scrollBar);
}

// The matches of all boxes, rebuilt when the pattern changed, laid out
// under the search row with every record at its place at once.
KelmIconManager& PrepareSearchView(PaintContext& c)
{
    // The view is rebuilt only when the pattern differs from the applied one. Its top padding is
    // 130 DIPs less the search scroll.
    const std::wstring pattern = BoxPaintRules::SearchPattern(c.r.searchText);
    if (pattern != c.r.appliedSearchText)
        RebuildSearchView(c.box, pattern);
    // operator[] inserts an empty manager if this box has none yet.
    KelmIconManager& view = s_boxSearchManagers[c.box];
    view.SetPadding(20, 130 - c.r.searchScrollOffset);
    view.Layout(static_cast<int>(c.viewW));
    view.UpdateAnimations(c.box);
    view.StandAtTargets(c.viewH);
    view.ApplyCurrentPositions(c.viewW, c.viewH);
    return view;
}

} // namespace

// Returns the card's text and bar area in device pixels, but only while the card is fully shown in
// this box. The rect is rounded outward. For example, at scale 1.5 a 450 by 600 pixel client gives
// a card at 25, 50 with width 250, and the rect 52, 81, 398, 161.
bool ProgressCardChangePixels(const BoxWindowPtr& box, RECT& pixels)
{
    BoxRuntime* runtime = FindBoxRuntime(box);
    if (!runtime || !box || s_copyProgress.targetWindow != box || s_copyProgress.displayLevel < 1.0)
        return false;
    RECT rc{};
    GetClientRect(box->GetHwnd(), &rc);
    // A non-positive DpiScale is treated as 1.
    const double s = DpiScale > 0 ? DpiScale : 1.0;
    const auto [x, y, w, h] =
        ProgressCardPlace(static_cast<float>(rc.right / s), static_cast<float>(rc.bottom / s), runtime->IsUpwardExpand);
    // The name's two lines and the bar, well inside the rounded face.
    pixels = {static_cast<LONG>(std::floor((x + 10.0f) * s)), static_cast<LONG>(std::floor((y + 4.0f) * s)),
              static_cast<LONG>(std::ceil((x + w - 10.0f) * s)), static_cast<LONG>(std::ceil((y + 57.0f) * s))};
    // Views narrower than 70 DIPs leave w at 20 or less, and give false.
    return pixels.right > pixels.left && pixels.bottom > pixels.top;
}

// Read fresh, as each paint does, so a theme change shows at once.
COLORREF BoxFaceColour()
{
    return CurrentPalette().background;
}

void BuildBoxContent(const BoxWindowPtr& box, HWND window, ID2D1HwndRenderTarget* target)
{
    BoxRuntime* runtime = FindBoxRuntime(box);
    auto managerEntry = s_boxIconManagers.find(box);
    // Without a runtime, an icon manager or a target, nothing is drawn or added.
    if (!runtime || managerEntry == s_boxIconManagers.end() || !target)
        return;
    RECT rc{};
    GetClientRect(window, &rc);
    PaintContext c{box,
                   *runtime,
                   managerEntry->second,
                   window,
                   target,
                   box->GetPanel(),
                   static_cast<float>(rc.right / DpiScale),
                   static_cast<float>(rc.bottom / DpiScale),
                   CurrentPalette()};

    // The panel's collected scroll, doubled, is taken once; Ctrl may then zero it before
    // ScrollAndSearch.
    int wheel = c.panel->TakeScroll() * 2;
    ApplyCtrlWheel(c, wheel);
    // Hover is ignored while a resize animates, or while the box's animations run outside a
    // search.
    box->SetIgnoreHover(c.r.resizeAnimating || (!c.r.searchActive && box->animationManager.GetActiveCount() > 0));
    ScrollAndSearch(c, wheel);

    // Records the search filter put aside take no room.
    const KelmIconManager::TargetSpan span = c.manager.PlacedSpan();
    const int contentHeight =
        ContentHeight(static_cast<int>(span.count), span.lowest, span.highest, c.manager.GetIconSize());
    // For example, content 900 in a view 400 tall gives 500 DIPs of overflow.
    const int overflow = std::max(0, contentHeight - static_cast<int>(c.viewH));
    // Clamped after ScrollAndSearch, so a pull or push is judged against the raw wheel result
    // first.
    c.r.scrollOffset = ClampScrollOffset(c.r.scrollOffset, overflow);

    PaintBackground(c);

    const bool titleShown = !c.r.IsLocked || c.r.searchActive;
    // Top padding: 70, or 20 expanding upward, with the title shown; 30, or 10, without it.
    const int top = titleShown ? (c.r.IsUpwardExpand ? 20 : 70) : (c.r.IsUpwardExpand ? 10 : 30);
    c.manager.SetPadding(20, top - c.r.scrollOffset);
    c.manager.Layout(static_cast<int>(c.viewW));
    const bool searchView = c.r.SearchFilters();
    // While a search filters, the box's own records are not animated.
    if (!searchView)
        c.manager.UpdateAnimations(box);
    c.manager.ApplyCurrentPositions(c.viewW, c.viewH);

    // The panel is initialised for this paint before any control is added.
    c.panel->Init(window, target);
    AddReceiver(c);

    KelmIconManager* searchManager = searchView ? &PrepareSearchView(c) : nullptr;
    PaintContext s{c.box,   c.r,      searchManager ? *searchManager : c.manager, c.window, c.target, c.panel, c.viewW,
                   c.viewH, c.colours};
    // Icons and headers are skipped in views 41 DIPs tall or less.
    if (c.viewH > 41) {
        AddIcons(searchView ? s : c);
        DrawHeaders(searchView ? s : c, searchView);
    }
    // The hints depend on the box's own records, not on search matches.
    if (ShowsEmptyHints(!std::as_const(c.manager).Records().empty(), c.r.isMinimized))
        DrawEmptyHints(c);
    if (c.r.searchActive) {
        DrawSearchRowFace(c);
        AddSearchEdit(c);
    }

    // Computed once, so the title face and the title controls agree on where the title sits.
    const TitleGeometry title = TitleGeometryOf(c);
    // The band is drawn before the title face, so the face overlaps it where they meet.
    RubberBand(c);
    DrawTitleFace(c, title);
    DropHoverOutside(c);
    DrawIconTooltips(searchView ? s : c);
    DrawTagTooltip(c);
    DrawProgressCard(c);
    DrawDropIndicator(c);
    AddTitleControls(c, title);
    DrawDragPreview(c);
    AddBarrier(c);
    AddScrollBar(c, contentHeight, overflow);
    // Last: putting the dragged icon down changes the records just drawn.
    FinishIconDragOnRelease(box, (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0);
}

} // namespace TessikDesktopContainer

// A real box window painted by its own draw callback: the search row takes
// typed words and shows the names that hold them, closing it takes the
// keyboard away and ends the caret blink, the selection follows the view
// the box shows, a pile at one place drawn as its top record, a job's
// progress step painted as a whole paint would,
// the hints of an empty box, a press cancelled when the
// pointer leaves its icon, the rubber band kept out of the title band, and
// a full box painted for what is near its view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BoxTestSupport.h"
#include "app/KelmStorage.h"
#include "app/TempFolder.h"
#include "box/BoxCreation.h"
#include "box/BoxRuntime.h"
#include "box/BoxServices.h"
#include "box/BoxWindowHooks.h"
#include "box/fileops/FileJobMailbox.h"
#include "box/fileops/FileJobProgress.h"
#include "box/fileops/FileJobs.h"
#include "box/icons/IconActionHooks.h"
#include "box/icons/KelmIcon.h"
#include "box/icons/KelmIconManager.h"
#include "tests/common/WindowTestSupport.h"
#include "tests/ui/controls/ControlTestWindow.h"
#include "ui/controls/KelmEdit.h"
#include "ui/core/DpiScale.h"
#include "ui/core/KelmWindow.h"

using namespace TessikDesktopContainer;

namespace
{

// While the caret blinks the box repaints (with its blurred search row) as
// fast as its timer runs: a loop that waits for an empty queue never ends.
void Pump(DWORD milliseconds)
{
    PumpWithin(milliseconds);
}

class BoxContentTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        DpiScale = 1.0;
        if (!ControlTestWindow::PrepareGraphics())
            return;
        store = new TempFolder();
        TempFolder::WriteBytes(store->File(L"DesktopContainer.kelm"), "");
        s_desktopContainerStore.Load(store->File(L"DesktopContainer.kelm"));
        CreateCom(L"NULL", L"NULL", false, 1);
        for (auto& [window, runtime] : s_boxRuntimes)
            box = window;
        if (box)
            SetWindowPos(box->GetHwnd(), nullptr, 760, 120, 300, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    static void TearDownTestSuite()
    {
        RetireBoxWindow(box);
        box.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(box);
        BoxRuntime& r = Runtime();
        Manager().RemoveAllRecords();
        r.searchActive = false;
        r.searchText.clear();
        r.appliedSearchText.clear();
        r.scrollOffset = 0;
        r.selection.clear();
        r.multiSelect = false;
        r.IsLocked = false;
        r.IsUpwardExpand = false;
        r.isMinimized = false;
        r.bandActive = false;
        if (r.searchEdit) {
            r.searchEdit->StopCaretAnimation();
            r.searchEdit->SetText(L"");
        }
        SetWindowPos(Hwnd(), nullptr, 760, 120, 300, 400, SWP_NOZORDER | SWP_NOACTIVATE);
        Paint();
    }

    static HWND Hwnd() { return box->GetHwnd(); }
    static BoxRuntime& Runtime() { return s_boxRuntimes.at(box); }
    static KelmIconManager& Manager() { return s_boxIconManagers.at(box); }

    static void Paint()
    {
        RedrawWindow(Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Pump(30);
    }
    // Asks the condition once a round and answers its last word: a condition
    // that steps the clock must not be asked again after it held, when a
    // timer of the real clock (the scroll bar fading) may have started
    // something new.
    template <class F> static bool WaitFor(F condition, DWORD ms)
    {
        const ULONGLONG end = GetTickCount64() + ms;
        for (;;) {
            if (condition())
                return true;
            if (GetTickCount64() >= end)
                return false;
            Pump(20);
            Paint();
        }
    }

    static void AddFiles(const std::vector<std::wstring>& names)
    {
        for (const std::wstring& name : names)
            Manager().AddRecordForPath(L"C:\\files\\" + name, 0, 0, L"bvn!NULL", false, L"", nullptr, L"bvn!NULL");
        Paint();
    }
    // Names the box shows (a record hidden by the search sits at -100).
    static std::vector<std::wstring> ShownNames()
    {
        std::vector<std::wstring> names;
        for (const IconRecord& record : Manager().Records()) {
            if (record.targetX > -50)
                names.push_back(record.path.substr(record.path.find_last_of(L'\\') + 1));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static void Post(UINT message, int x, int y, WPARAM keys = 0)
    {
        POINT screen{x, y};
        ClientToScreen(Hwnd(), &screen);
        SetCursorPos(screen.x, screen.y);
        PostMessageW(Hwnd(), message, keys, MAKELPARAM(x, y));
        Pump(20);
    }
    static void OpenSearchRowAndFocusTheEdit()
    {
        Runtime().searchActive = true;
        Runtime().scrollOffset = -50;
        Paint();
        // The edit: x 20, y 55, 260 by 35 on a title style 0 box.
        Post(WM_MOUSEMOVE, 100, 72);
        Post(WM_LBUTTONDOWN, 100, 72, MK_LBUTTON);
        Post(WM_LBUTTONUP, 100, 72);
        Paint();
    }

    static std::vector<COLORREF> ClientPixels()
    {
        RECT client{};
        GetClientRect(Hwnd(), &client);
        return ReadClientPixels(Hwnd(), client);
    }
    // Waits for the partial paint after a change to show, then paints the
    // window whole at the same moment: not a pixel may differ.
    static void ExpectTheChangeMatchesAWholePaint(const std::vector<COLORREF>& before, const char* change)
    {
        std::vector<COLORREF> part = before;
        const ULONGLONG end = GetTickCount64() + 3000;
        while (part == before && GetTickCount64() < end) {
            Pump(30);
            part = ClientPixels();
        }
        ASSERT_NE(part, before) << change << " did not show";
        Paint();
        const std::vector<COLORREF> whole = ClientPixels();
        RECT client{};
        GetClientRect(Hwnd(), &client);
        size_t differing = 0;
        LONG l = 9999, t = 9999, r = -1, b = -1;
        for (size_t i = 0; i < whole.size(); ++i) {
            if (whole[i] == part[i])
                continue;
            ++differing;
            const LONG x = static_cast<LONG>(i % client.right), y = static_cast<LONG>(i / client.right);
            l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        }
        EXPECT_EQ(differing, 0u) << "differing within " << l << "," << t << " - " << r << "," << b;
    }

    static inline TempFolder* store = nullptr;
    static inline BoxWindowPtr box;
};

} // namespace

TEST_F(BoxContentTest, SearchRowTakesTypedWordsAndShowsTheNamesThatHoldThem)
{
    AddFiles({L"report.txt", L"notes.md", L"photo.jpg", L"budget report.xlsx"});
    OpenSearchRowAndFocusTheEdit();
    ASSERT_TRUE(Runtime().searchEdit->focused);
    for (wchar_t c : std::wstring(L"report"))
        PostMessageW(Hwnd(), WM_CHAR, c, 1);
    const std::vector<std::wstring> reports{L"budget report.xlsx", L"report.txt"};
    // The keys and the paints that apply them take their time on a busy
    // machine.
    WaitFor([&] { return Runtime().searchText == L"report" && ShownNames() == reports; }, 5000);
    EXPECT_EQ(Runtime().searchEdit->GetText(), L"report");
    EXPECT_EQ(Runtime().searchText, L"report");
    EXPECT_EQ(ShownNames(), reports);

    // A pattern with a wildcard is used as it stands.
    Runtime().searchEdit->SetText(L"*.md");
    const std::vector<std::wstring> notes{L"notes.md"};
    WaitFor([&] { return ShownNames() == notes; }, 5000);
    EXPECT_EQ(ShownNames(), notes);
    Runtime().searchEdit->StopCaretAnimation();
}

TEST_F(BoxContentTest, SearchWithAPatternShowsTheMatchesUnderTheSearchRow)
{
    AddFiles({L"report.txt", L"notes.md", L"budget report.xlsx"});
    OpenSearchRowAndFocusTheEdit();
    Runtime().searchEdit->SetText(L"report");
    Paint();
    Paint();
    EXPECT_EQ(Runtime().appliedSearchText, L"*report*");
    const auto& matches = s_boxSearchManagers.at(box).Records();
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].sectionText, L"当前组件");
    for (const IconRecord& record : matches) {
        EXPECT_TRUE(record.control) << "the match has its icon";
        EXPECT_GE(record.y, 130.0f) << "placed below the search row at once";
    }
    Runtime().searchEdit->StopCaretAnimation();
}

TEST_F(BoxContentTest, ClosingTheSearchRowTakesTheKeyboardAndTheCaretStopsBlinking)
{
    OpenSearchRowAndFocusTheEdit();
    ASSERT_TRUE(Runtime().searchEdit->focused);
    PostMessageW(Hwnd(), WM_CHAR, L'x', 1);
    Pump(30);
    Paint();

    Runtime().scrollOffset = 0; // pushed up past -10
    Paint();
    EXPECT_FALSE(Runtime().searchActive);
    EXPECT_FALSE(Runtime().searchEdit->focused);
    EXPECT_TRUE(WaitFor([] { return box->animationManager.GetActiveCount() == 0; }, 3000))
        << "the caret blink of the closed row still runs";
    // With the pointer gone, nothing of the row keeps the window ticking.
    SetCursorPos(0, 0);
    PostMessageW(Hwnd(), WM_MOUSELEAVE, 0, 0);
    // A timer resting between two changes sleeps up to a second, and its
    // last tick ends it: the window is quiet once a longer stretch passes
    // without a tick.
    bool quiet = false;
    for (int i = 0; i < 4 && !quiet; ++i)
        quiet = PumpCountingTimers(Hwnd(), 1100).empty();
    EXPECT_TRUE(quiet) << "a timer of the closed row still runs";

    // Opened again, the row is empty.
    Runtime().searchActive = true;
    Runtime().scrollOffset = -50;
    Paint();
    EXPECT_EQ(Runtime().searchText, L"");
}

// The blink repaints the caret alone, over the blurred search row: what
// shows is what a whole paint of the same moment shows.
TEST_F(BoxContentTest, CaretBlinkOverTheSearchRowMatchesAFullPaint)
{
    AddFiles({L"report.txt", L"notes.md"});
    HeldAnimationClock clock(box->animationManager); // the swing moves only when the test says
    OpenSearchRowAndFocusTheEdit();
    PostMessageW(Hwnd(), WM_CHAR, L'n', 1);
    Pump(30);
    Paint();
    const std::vector<COLORREF> before = ClientPixels();

    clock.Step(0.3); // half way through the swing: the caret changes
    ExpectTheChangeMatchesAWholePaint(before, "the caret");

    Runtime().searchEdit->StopCaretAnimation();
}

// Dropped files all start at the drop point: of that pile only the top
// record is drawn, whatever each looks like.
TEST_F(BoxContentTest, APileAtOnePlaceDrawsOnlyItsTopRecord)
{
    HeldAnimationClock clock(box->animationManager); // the pile stays where it was made
    for (int i = 0; i < 40; ++i) {
        Manager().AddRecordForPath(L"C:\\files\\card" + std::to_wstring(i) + L".txt", 60, 90, L"bvn!NULL", false, L"",
                                   nullptr, L"bvn!NULL");
        Manager().AddRecordForPath(L"C:\\files\\own" + std::to_wstring(i) + L".kind" + std::to_wstring(i), 60, 90,
                                   L"bvn!NULL", false, L"", nullptr, L"bvn!NULL");
    }
    Paint();
    size_t drawn = 0;
    for (const IconRecord& record : Manager().Records())
        drawn += record.control && record.control->Window() != nullptr;
    // The top icon, and the top text card, which is wider than an icon.
    EXPECT_EQ(drawn, 2u);
}

// A job's progress repaints only its card: what that shows must be what a
// whole paint shows, a long name that wraps included.
TEST_F(BoxContentTest, ProgressStepOverTheCardMatchesAFullPaint)
{
    AddFiles({L"a.md", L"b.md", L"c.md", L"d.md"});
    ASSERT_TRUE(WaitFor([] { return box->animationManager.GetActiveCount() == 0; }, 3000));
    ASSERT_TRUE(FileJobMailbox::Open());
    s_copyProgress.targetWindow = box;
    s_copyProgress.targetBoxId.clear();
    s_copyProgress.displayLevel = 1.0;
    s_copyProgress.fraction = 0.1f;
    s_copyProgress.SetCurrentName(L"C:\\in\\short.md");
    Paint();
    const std::vector<COLORREF> before = ClientPixels();

    s_copyProgress.fraction = 0.8f;
    s_copyProgress.SetCurrentName(L"C:\\in\\" + std::wstring(60, L'w') + L" 很长的名字 " + std::wstring(40, L'x'));
    PostRepaint(RepaintTarget{box, Hwnd()}, false);
    ExpectTheChangeMatchesAWholePaint(before, "the card");

    s_copyProgress.displayLevel = 0.0;
    s_copyProgress.targetWindow.reset();
    Paint();
}

TEST_F(BoxContentTest, SelectionFollowsItsRecordsInTheViewTheBoxShows)
{
    AddFiles({L"a.txt", L"b.txt", L"c.txt", L"d.txt"});
    ASSERT_TRUE(s_boxSearchManagers.count(box)) << "every box owns a search manager";
    BoxRuntime& r = Runtime();
    r.selection = {2, 3};
    Manager().RemoveById(0);
    EXPECT_EQ(r.selection, (std::set<int32_t>{1, 2}));

    // The search row holds a word, but the box still shows (and filters)
    // its own view: the selection is that view's.
    r.searchActive = true;
    r.searchText = L"txt";
    r.selection = {1, 2};
    Manager().RemoveById(0);
    EXPECT_EQ(r.selection, (std::set<int32_t>{0, 1}));
    r.searchActive = false;
    r.searchText.clear();
}

TEST_F(BoxContentTest, EmptyBoxShowsItsHintsAtAnyHeightUnlessMinimized)
{
    // 130 DIPs: the hint block (104) lies from 13 to 117; the title band
    // covers its top, the lines from 65 on show.
    SetWindowPos(Hwnd(), nullptr, 0, 0, 300, 130, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Paint();
    auto inkedPixels = [] {
        Pump(50);
        const COLORREF background = ReadClientPixel(Hwnd(), 4, 124);
        int inked = 0;
        for (int y = 66; y < 116; y += 2)
            for (int x = 10; x < 290; x += 2)
                inked += ReadClientPixel(Hwnd(), x, y) != background ? 1 : 0;
        return inked;
    };
    EXPECT_TRUE(WaitFor([&] { return inkedPixels() > 20; }, 3000)) << "no hint lines on a low empty box";

    Runtime().isMinimized = true;
    Paint();
    EXPECT_TRUE(WaitFor([&] { return inkedPixels() == 0; }, 3000)) << "a minimized box shows no hints";
    Runtime().isMinimized = false;
}

TEST_F(BoxContentTest, PressedIconIsCancelledWhenThePointerLeavesIt)
{
    AddFiles({L"press.txt"});
    IconRecord& record = Manager().Records()[0];
    ASSERT_TRUE(WaitFor([&] { return record.control && record.opacity >= 1.0f; }, 3000));
    std::shared_ptr<KelmIcon> icon = record.control;
    int opened = 0;
    const IconActionHooks savedHooks = s_iconActionHooks;
    s_iconActionHooks.open = [&opened](KelmIconManager&, const IconRecord&) { ++opened; };
    s_iconActionHooks.dragStart = [](KelmIconManager&, const IconRecord&) {};
    SetForegroundWindow(Hwnd());
    Pump(50);
    Paint();
    const Brevin::kelmRect cell = icon->GetRect();
    const int px = cell.x + cell.w - 3, py = cell.y + cell.h / 2;
    MouseAt(Hwnd(), px, py);
    Pump(50);
    MouseAt(Hwnd(), px, py, MOUSEEVENTF_LEFTDOWN);
    // A busy machine delivers the input late: wait for it (bounded).
    const bool pressed = WaitFor([&] { return icon->IsCapturing(); }, 3000);
    // A few units to the right: off the icon, far too little for a drag.
    MouseAt(Hwnd(), px + 6, py);
    const bool stillPressed = !WaitFor([&] { return !icon->IsCapturing(); }, 3000);
    if (stillPressed)
        icon->OnMouseDown(); // let the release below open nothing
    MouseAt(Hwnd(), px + 6, py, MOUSEEVENTF_LEFTUP);
    Pump(50);
    s_iconActionHooks = savedHooks;
    ASSERT_TRUE(pressed) << "the press did not reach the icon";
    EXPECT_FALSE(stillPressed) << "the press outlived the pointer leaving the icon";
    EXPECT_EQ(opened, 0);
}

TEST_F(BoxContentTest, RubberBandStartsOnlyInTheContentNotInTheTitleBand)
{
    // Upward, locked and searching: the title band lies at the bottom and
    // no caption bar takes the press there.
    BoxRuntime& r = Runtime();
    r.IsUpwardExpand = true;
    r.IsLocked = true;
    r.searchActive = true;
    r.scrollOffset = -50;
    r.selection = {0};
    SetForegroundWindow(Hwnd());
    ASSERT_TRUE(WaitFor([] { return GetForegroundWindow() == Hwnd(); }, 2000));

    auto pressAt = [](int x, int y) {
        MouseAt(Hwnd(), x, y);
        Pump(30);
        MouseAt(Hwnd(), x, y, MOUSEEVENTF_LEFTDOWN);
        Pump(30);
        Paint();
        const bool started = Runtime().bandActive;
        MouseAt(Hwnd(), x, y, MOUSEEVENTF_LEFTUP);
        Pump(30);
        Paint();
        return started;
    };
    EXPECT_FALSE(pressAt(240, 380)) << "a press in the title band started a band";
    EXPECT_EQ(r.selection, (std::set<int32_t>{0})) << "and cleared the selection";
    EXPECT_TRUE(pressAt(240, 200)) << "a press in the content starts a band";
    r.IsUpwardExpand = false;
    r.IsLocked = false;
    r.searchActive = false;
}

// A box of thousands of records: a paint visits the records near its view
// and those on their way, not the whole list; after a scroll, under a
// search and with new records coming in, every record stands where a
// layout of the whole list puts it, and those in view are drawn there.
TEST_F(BoxContentTest, APaintOfAFullBoxVisitsOnlyTheRecordsNearItsView)
{
    HeldAnimationClock clock(box->animationManager); // the records settle when the test says
    KelmIconManager& own = Manager();
    BoxRuntime& r = Runtime();
    constexpr int kRecords = 4000;
    auto add = [&own](const std::wstring& name, const std::wstring& section) {
        own.Records().push_back(
            own.MakeRecord(L"C:\\files\\" + name, 0, 0, L"bvn!NULL", false, section, nullptr, L"bvn!NULL"));
    };
    for (int i = 0; i < kRecords; ++i)
        add(L"f" + std::to_wstring(i) + (i % 7 == 0 ? L".txt" : L".dat"), i % 500 == 0 ? L"Part" : L"");
    own.Renumber();
    auto settle = [&clock](const KelmIconManager& view) {
        return WaitFor(
            [&] {
                clock.Step(5.0); // rows far down the list wait long to fade in
                Paint();
                return !view.AnyUnsettled() && box->animationManager.GetActiveCount() == 0;
            },
            10000);
    };
    // Records the view shows whose controls the panel lacks, or holds
    // elsewhere; and records that stand elsewhere than a layout of the
    // whole list puts them.
    auto undrawn = [](const KelmIconManager& view) {
        const auto& controls = box->GetPanel()->controls;
        size_t missing = 0;
        for (const IconRecord& record : view.Records()) {
            if (record.y + record.edge < 40 || record.y > 400)
                continue;
            missing +=
                !record.control || std::find(controls.begin(), controls.end(), record.control) == controls.end() ||
                record.control->x != static_cast<int>(record.x) || record.control->y != static_cast<int>(record.y);
        }
        return missing;
    };
    // Under a search the own list is laid out but does not move.
    auto misplaced = [](const KelmIconManager& view, bool standing = true) {
        KelmIconManager whole = view;
        whole.SetNearViewPaint(false);
        for (IconRecord& record : whole.Records())
            record.targetX = record.targetY = 0.0f;
        RECT client{};
        GetClientRect(Hwnd(), &client);
        whole.Layout(static_cast<int>(client.right / DpiScale));
        size_t wrong = 0;
        for (size_t i = 0; i < view.Records().size(); ++i) {
            const IconRecord& shown = view.Records()[i];
            const IconRecord& placed = whole.Records()[i];
            wrong += shown.targetX != placed.targetX || shown.targetY != placed.targetY;
            wrong += standing &&
                     (std::fabs(shown.x - placed.targetX) > 0.01f || std::fabs(shown.y - placed.targetY) > 0.01f);
        }
        return wrong;
    };

    // Records far from the view hold no control: a box that took thousands
    // of files keeps controls for what it shows, not for every record that
    // ever passed its view.
    auto heldAway = [](const KelmIconManager& view) {
        size_t held = 0;
        for (const IconRecord& record : view.Records())
            held += record.control && (record.y + record.edge < -400 || record.y > 800);
        return held;
    };

    ASSERT_TRUE(settle(own));
    EXPECT_EQ(undrawn(own), 0u);
    // A paint that counts as a change of the list lays all of it out again.
    const uint64_t version = own.Version();
    Paint();
    EXPECT_GT(own.LastVisited(), 0u);
    EXPECT_LT(own.LastVisited(), 1000u) << "a paint at rest walked the whole list";

    r.scrollOffset = 30000;
    Paint();
    EXPECT_LT(own.LastVisited(), 1000u) << "a scroll moved the whole list through the motion pass";
    EXPECT_EQ(own.Version(), version) << "the paint took the list as changed";
    ASSERT_TRUE(settle(own));
    EXPECT_EQ(misplaced(own), 0u) << "after a scroll";
    EXPECT_EQ(undrawn(own), 0u) << "after a scroll";
    EXPECT_EQ(heldAway(own), 0u) << "what scrolled out of sight kept its controls";

    // Under a search the box shows its matches: 1,111 of the records hold
    // "f1"; its own list hides the others.
    r.searchActive = true;
    r.scrollOffset = -50;
    Paint();
    r.searchEdit->SetText(L"f1");
    Paint();
    const KelmIconManager& matches = s_boxSearchManagers.at(box);
    ASSERT_EQ(matches.Records().size(), 1111u);
    ASSERT_TRUE(settle(matches));
    Paint();
    EXPECT_LT(matches.LastVisited(), 500u) << "a paint of the search view walked all its matches";
    EXPECT_EQ(misplaced(matches), 0u) << "the search view";
    EXPECT_EQ(undrawn(matches), 0u) << "the search view";
    EXPECT_EQ(misplaced(own, false), 0u) << "under a search";
    r.searchEdit->StopCaretAnimation();
    r.scrollOffset = 0; // pushed up: the row closes
    Paint();
    ASSERT_FALSE(r.searchActive);
    EXPECT_LT(box->animationManager.GetActiveCount(), 500u) << "records coming back out of sight were animated";
    ASSERT_TRUE(settle(own));

    // New records at the end, scrolled to.
    for (int i = 0; i < 100; ++i)
        add(L"new" + std::to_wstring(i) + L".dat", L"");
    own.Renumber();
    r.scrollOffset = 1 << 30;
    Paint();
    EXPECT_LT(own.LastVisited(), 1000u) << "new records made the motion pass walk the whole list";
    ASSERT_TRUE(settle(own));
    EXPECT_EQ(misplaced(own), 0u) << "with new records";
    EXPECT_EQ(undrawn(own), 0u) << "with new records";
    EXPECT_GT(own.Records().back().y, 40.0f) << "the new records are in view";

    // Records put in before the view push what it showed far down.
    r.scrollOffset = 0;
    ASSERT_TRUE(settle(own));
    std::vector<IconRecord> put;
    for (int i = 0; i < 300; ++i)
        put.push_back(own.MakeRecord(L"C:\\files\\put" + std::to_wstring(i) + L".dat", 0, 0, L"bvn!NULL", false, L"",
                                     nullptr, L"bvn!NULL"));
    own.Records().insert(own.Records().begin(), put.begin(), put.end());
    own.Renumber();
    ASSERT_TRUE(settle(own));
    EXPECT_EQ(heldAway(own), 0u) << "what was pushed out of sight kept its controls";
}

// A real box's paint against the length of its list: a box of 300 records
// and one of 11,000 (the records of a box that took ten drops of a
// thousand), each at rest and at each step of a scroll; the median and
// longest paint, and while batches of 100 new records come in; how much of a paint is the box's own walk over its
// records (the paint less the same paint of the short list).
//
//   bench_box_paint.exe
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/FileRemoval.h"
#include "app/KelmStorage.h"
#include "box/BoxRuntime.h"
#include "box/BoxServices.h"
#include "box/icons/KelmIconManager.h"
#include "tests/common/WindowTestSupport.h"
#include "ui/core/D2DResources.h"
#include "ui/core/DpiScale.h"
#include "ui/core/KelmWindow.h"
#include "ui/core/ThemeColors.h"

namespace fs = std::filesystem;

namespace
{

double Now()
{
    LARGE_INTEGER freq, t;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t);
    return t.QuadPart * 1000.0 / freq.QuadPart;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double TimedPaint(HWND window)
{
    const double start = Now();
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return Now() - start;
}

struct Figures {
    double rest = 0, restLongest = 0, scroll = 0, scrollLongest = 0, batch = 0, batchLongest = 0;
};

Figures PaintsOf(const BoxWindowPtr& box, const fs::path& files, int records)
{
    KelmIconManager& view = s_boxIconManagers[box];
    view.RemoveAllRecords();
    view.Records().reserve(records);
    for (int i = 0; i < records; ++i)
        view.Records().push_back(view.MakeRecord((files / (L"file" + std::to_wstring(i) + L".dat")).wstring(), 0, 0,
                                                 L"bvn!NULL", false, L"", box, L"bvn!NULL"));
    view.Renumber();
    BoxRuntime& runtime = s_boxRuntimes[box];
    runtime.scrollOffset = 0;
    // Faded in and at rest before anything is timed.
    const double settle = Now() + 3000;
    while (Now() < settle) {
        TimedPaint(box->GetHwnd());
        PumpMessages(20);
        if (!view.AnyUnsettled() && box->animationManager.GetActiveCount() == 0)
            break;
    }
    Figures figures;
    std::vector<double> rest, scroll;
    for (int i = 0; i < 30; ++i) {
        rest.push_back(TimedPaint(box->GetHwnd()));
        PumpMessages(5);
    }
    for (int i = 0; i < 20; ++i) {
        runtime.scrollOffset += 40;
        scroll.push_back(TimedPaint(box->GetHwnd()));
        PumpMessages(5);
    }
    // Batches of 100 new records at the end, as a drop's land, scrolled to:
    // every paint until they stand.
    std::vector<double> batch;
    for (int b = 0; b < 5; ++b) {
        for (int i = 0; i < 100; ++i)
            view.Records().push_back(view.MakeRecord(
                (files / (L"new" + std::to_wstring(b * 100 + i) + L".dat")).wstring(), 0, 0, L"bvn!NULL", false, L"",
                box, L"bvn!NULL"));
        view.Renumber();
        runtime.scrollOffset = 1 << 30;
        const double end = Now() + 3000;
        do {
            batch.push_back(TimedPaint(box->GetHwnd()));
            PumpMessages(5);
        } while (Now() < end && (view.AnyUnsettled() || box->animationManager.GetActiveCount() > 0));
    }
    figures.batch = Median(batch);
    figures.batchLongest = *std::max_element(batch.begin(), batch.end());
    size_t drawn = 0;
    for (const IconRecord& record : view.Records())
        drawn += record.control && KelmIconManager::NearView(record, 640) ? 1 : 0;
    std::printf("  %d records, %zu near the view\n", records, drawn);
    figures.rest = Median(rest);
    figures.restLongest = *std::max_element(rest.begin(), rest.end());
    figures.scroll = Median(scroll);
    figures.scrollLongest = *std::max_element(scroll.begin(), scroll.end());
    return figures;
}

double LoadNow()
{
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

} // namespace

int main()
{
    OleInitialize(nullptr);
    CreateGraphicsFactories();
    DpiScale = 1.0;
    ThemeBaseColor = {242, 242, 242};
    UpdateThemeColors();

    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    const fs::path root = fs::path(base) / (L"tessik_bench_box_paint_" + std::to_wstring(GetCurrentProcessId()));
    const fs::path data = root / L"data";
    const fs::path boxes = root / L"boxes";
    fs::create_directories(data);
    fs::create_directories(boxes);
    s_dataFolder = data.wstring();
    s_appStore[L"TessikRef"][L"containerDir"] = boxes.wstring();
    std::ofstream(data / L"DesktopContainer.kelm", std::ios::binary);
    s_desktopContainerStore.Load((data / L"DesktopContainer.kelm").wstring());
    s_startingUp = false;
    KelmStorageProxy stored = s_desktopContainerStore[L"Components"][L"ComID_p0001"];
    stored[L"id"] = L"p0001";
    stored[L"x"] = 60;
    stored[L"y"] = 60;
    stored[L"cx"] = 520;
    stored[L"cy"] = 640;
    stored[L"clrtag"] = L"#F2F2F2";
    TessikDesktopContainer::CreateCom(L"p0001", L"NULL", false, 1);
    if (s_boxRuntimes.size() != 1) {
        std::fprintf(stderr, "box_paint: the box was not made\n");
        return 1;
    }
    const BoxWindowPtr box = s_boxRuntimes.begin()->first;
    // The records name files that are not there: the paint draws each
    // kind's picture the same, and nothing is read for them.
    const fs::path files = boxes / L"p0001";

    std::printf("a box of 520 x 640 (load %.1f)\n", LoadNow());
    const Figures small = PaintsOf(box, files, 300);
    const Figures large = PaintsOf(box, files, 11000);
    std::printf("  at rest:   300 records median %6.1f ms (longest %6.1f); 11,000 median %6.1f ms (longest %6.1f); "
                "the walk %+.1f ms\n",
                small.rest, small.restLongest, large.rest, large.restLongest, large.rest - small.rest);
    std::printf("  scrolling: 300 records median %6.1f ms (longest %6.1f); 11,000 median %6.1f ms (longest %6.1f); "
                "the walk %+.1f ms\n",
                small.scroll, small.scrollLongest, large.scroll, large.scrollLongest, large.scroll - small.scroll);
    std::printf("  100 new:   300 records median %6.1f ms (longest %6.1f); 11,000 median %6.1f ms (longest %6.1f); "
                "the walk %+.1f ms\n",
                small.batch, small.batchLongest, large.batch, large.batchLongest, large.batch - small.batch);
    std::printf("  (load %.1f)\n", LoadNow());
    s_boxIconManagers[box].RemoveAllRecords();
    ShowWindow(box->GetHwnd(), SW_HIDE);
    RemoveItemWithoutFollowingLinks(root.wstring());
    return 0;
}
